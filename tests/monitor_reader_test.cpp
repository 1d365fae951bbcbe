// The monitor-stream reader: frames recorded from the simulation server, and the TCP client
// against a loopback listener.
#include "simmonitor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace {

// The recorded frames, in order: 0 empty field, 1 three robots before kick-off, 2 a robot lying
// (full), 3 and 4 change frames, 5 the ball in the goal (full), 6 the goal (change).
std::vector<std::string> RecordedFrames() {
    // TEST_DATA_DIR has to be a string literal defined by the build, since it is joined to the
    // file name at compile time. A file that can't be opened gives an empty list, not an error.
    std::ifstream in(TEST_DATA_DIR "/monitor_frames.txt");
    std::vector<std::string> frames;
    std::string line;
    // Each frame takes one line of the file; empty lines and lines starting with # are skipped and
    // don't count towards the frame index.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') frames.push_back(line);
    return frames;
}

// Frames are replayed from 0 up to and including last, because a change frame makes sense only on
// top of the state before it. EXPECT is used since gtest's ASSERT needs a function returning void.
SimState StateAfter(const std::vector<std::string>& frames, size_t last) {
    SimState s;
    for (size_t i = 0; i <= last; ++i) EXPECT_TRUE(ApplySimFrame(frames[i], s)) << "frame " << i;
    return s;
}

struct ExpectedRobot {
    char side;
    int unum;
    double x, y, z, heading, upz;
};

void ExpectRobots(const SimState& s, const std::vector<ExpectedRobot>& expected) {
    // This must be an ASSERT: the loop indexes s.robots by the length of the expected list. Robots
    // are compared in order, so the rows must follow the order the reader produces.
    ASSERT_EQ(s.robots.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SimRobot& r = s.robots[i];
        const ExpectedRobot& e = expected[i];
        SCOPED_TRACE(std::string(1, e.side) + std::to_string(e.unum));
        EXPECT_EQ(r.side, e.side);
        EXPECT_EQ(r.unum, e.unum);
        EXPECT_NEAR(r.x, e.x, 1e-5);
        EXPECT_NEAR(r.y, e.y, 1e-5);
        EXPECT_NEAR(r.z, e.z, 1e-5);
        // The difference is wrapped, so headings either side of the jump agree: -179.995 against
        // 180 is -359.995, which wraps to 0.005.
        EXPECT_NEAR(std::remainder(r.heading - e.heading, 360.0), 0.0, 0.01);
        EXPECT_NEAR(r.upz, e.upz, 1e-5);
    }
}

TEST(MonitorFrames, EmptyFieldBeforeAnyRobot) {
    auto frames = RecordedFrames();
    // The count is checked here because the other tests pick frames by fixed index; a line added
    // to or taken from the data file would shift them.
    ASSERT_EQ(frames.size(), 7u);
    SimState s = StateAfter(frames, 0);
    EXPECT_TRUE(s.full);
    EXPECT_EQ(s.time, 0);
    EXPECT_EQ(s.playMode, "BeforeKickOff");
    EXPECT_EQ(s.scoreLeft, 0);
    EXPECT_EQ(s.scoreRight, 0);
    EXPECT_EQ(s.teamLeft, "");
    EXPECT_EQ(s.teamRight, "");
    EXPECT_TRUE(s.robots.empty());
    ASSERT_TRUE(s.haveBall);
    EXPECT_NEAR(s.bx, 0, 1e-9);
    EXPECT_NEAR(s.by, 0, 1e-9);
    EXPECT_NEAR(s.bz, 0.0403935, 1e-7);
    EXPECT_EQ(s.playModes.size(), 19u);
}

TEST(MonitorFrames, FullFramesGiveEveryTorso) {
    auto frames = RecordedFrames();
    // Beamed to (-2, 1), (-2, -1) facing +x, and the right side's (-2, -1) seen from the left.
    SimState s = StateAfter(frames, 1);
    EXPECT_EQ(s.teamLeft, "PELK2013");
    EXPECT_EQ(s.teamRight, "Red");
    ExpectRobots(s, {{'L', 1, -2.00001, 1.0, 0.383872, 0, 1.0},
                     {'L', 2, -2.00001, -1.0, 0.383872, 0, 1.0},
                     {'R', 1, 2.00001, -1.0, 0.383872, 180, 1.0}});
    // In play, left 2 lies on the ground: its up axis points sideways.
    s = StateAfter(frames, 2);
    // The state was built anew from frame 0, so nothing carries over from the checks above.
    EXPECT_NEAR(s.time, 6.99999, 1e-9);
    EXPECT_EQ(s.playMode, "PlayOn");
    ExpectRobots(s, {{'L', 1, -0.89523, 0.504948, 0.34158, -30.3504, 0.999974},
                     {'L', 2, -1.32144, -1.06715, 0.0506185, 134.832, -0.0448828},
                     {'R', 1, 0.0380945, -0.179514, 0.344258, 172.286, 0.996484}});
}

TEST(MonitorFrames, ChangeFramesMoveTheSameNodes) {
    auto frames = RecordedFrames();
    SimState s = StateAfter(frames, 4);
    // The flag tells the kind of the last frame applied, so it is false here although full frames
    // came earlier in the replay.
    EXPECT_FALSE(s.full);
    EXPECT_NEAR(s.time, 7.07999, 1e-9);
    EXPECT_EQ(s.playMode, "PlayOn");  // kept: the change frames do not carry it
    EXPECT_EQ(s.teamLeft, "PELK2013");
    // Left 1 stood still (its torso is not in the change frames); the others moved.
    ExpectRobots(s, {{'L', 1, -0.89523, 0.504948, 0.34158, -30.3504, 0.999974},
                     {'L', 2, -1.31743, -1.07078, 0.0624151, 138.1072, -0.00842058},
                     {'R', 1, 0.0419397, -0.170778, 0.343878, 174.3667, 0.998191}});
}

TEST(MonitorFrames, GoalChangesScoreAndPlayMode) {
    auto frames = RecordedFrames();
    SimState s = StateAfter(frames, 5);
    EXPECT_TRUE(s.full);
    EXPECT_EQ(s.scoreLeft, 0);
    EXPECT_NEAR(s.bx, 15.0056, 1e-6);
    // Frame 6 is a change frame, so the new score, play mode and ball position are applied to the
    // scene that frame 5 set up.
    s = StateAfter(frames, 6);
    EXPECT_EQ(s.playMode, "Goal_Left");
    EXPECT_EQ(s.scoreLeft, 1);
    EXPECT_EQ(s.scoreRight, 0);
    EXPECT_NEAR(s.bx, 15.0912, 1e-6);
    EXPECT_NEAR(s.bz, 0.0402713, 1e-7);
}

TEST(MonitorFrames, ChangeFrameOfAnotherSceneKeepsPositions) {
    auto frames = RecordedFrames();
    SimState s = StateAfter(frames, 2);
    // A change list of another scene (other nodes) updates the game state only.
    const std::string otherScene = "((time 8.5)(play_mode 5))(RDS 0 1)((nd(nd))(nd))";
    // The frame is accepted although its node list doesn't fit the scene. Its time and play mode
    // are taken, with number 5 turned into a name, but the robots stay where frame 2 put them.
    ASSERT_TRUE(ApplySimFrame(otherScene, s));
    EXPECT_EQ(s.time, 8.5);
    EXPECT_EQ(s.playMode, "KickIn_Right");
    ASSERT_EQ(s.robots.size(), 3u);
    EXPECT_NEAR(s.robots[1].x, -1.32144, 1e-6);
}

TEST(MonitorFrames, RejectsWhatIsNotAFrame) {
    auto frames = RecordedFrames();
    const std::string cut = frames[1].substr(0, frames[1].size() / 2);
    // Some of these begin with a readable (time 1), which must not reach the state. A frame
    // therefore has to be found good as a whole before anything is stored.
    const std::vector<std::string> bad = {
        "",
        "hello",
        "((time 1)",
        "((time 1))(XYZ 0 1)((nd))",
        "((time 1))(RDS 0 1)((nd (SLT 1 2 3)",
        cut,
    };
    for (const std::string& text : bad) {
        // Each text gets a fresh state, so damage done by one can't hide or cause a failure in the
        // next.
        SimState s = StateAfter(frames, 2);
        EXPECT_FALSE(ApplySimFrame(text, s)) << text.substr(0, 40);
        EXPECT_NEAR(s.time, 6.99999, 1e-9);
        EXPECT_EQ(s.robots.size(), 3u);
        EXPECT_EQ(s.playMode, "PlayOn");
    }
    // Unknown play mode numbers and odd transforms do no harm.
    SimState s;
    EXPECT_TRUE(ApplySimFrame("((time 2)(play_mode 42))(RSG 0 1)((nd TRF (SLT 1 2)(nd StaticMesh"
                              " (load models/naobody0.obj)(resetMaterials matNum3 matLeft))))",
                              s));
    // With no name known for the number, the play mode is the number itself as text.
    EXPECT_EQ(s.playMode, "42");
    EXPECT_TRUE(s.robots.empty());
}

// A loopback listener on an ephemeral port that accepts one client.
class Listener {
public:
    // The port in the zeroed address is 0, so the system picks a free one, and getsockname is
    // needed to learn which. Listening starts in the constructor, so a client can connect before
    // Accept has been called.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() {
        if (client_ >= 0) ::close(client_);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Blocks until a client arrives. The descriptor is also kept in client_, so the listener owns
    // it and callers mustn't close it themselves.
    int Accept() { return client_ = ::accept(fd_, nullptr, nullptr); }
    void CloseClient() {
        ::close(client_);
        // Resetting to -1 keeps the destructor from closing the same descriptor again.
        client_ = -1;
    }

private:
    int fd_ = -1, client_ = -1, port_ = 0;
};

// The prefix is four bytes in network order and counts only the text: "(reqfullstate)" is 14
// characters, so its frame starts with 0, 0, 0, 14 and is 18 bytes long.
std::string Framed(const std::string& text) {
    uint32_t n = htonl(static_cast<uint32_t>(text.size()));
    return std::string(reinterpret_cast<const char*>(&n), 4) + text;
}

TEST(MonitorClient, ReadsFramesSentInPiecesAndSendsFramedCommands) {
    Listener listener;
    auto frames = RecordedFrames();
    const std::string stream = Framed(frames[1]) + Framed(frames[3]);
    std::string received;
    std::thread server([&] {
        int c = listener.Accept();
        // Bytes in uneven pieces, the length prefix split too.
        for (size_t at = 0; at < stream.size();) {
            // The first piece is two bytes, half of the length prefix; the rest go out in pieces
            // of up to 7000 bytes. One piece may hold the end of the first frame and the start of
            // the second, so the reader has to keep what it has left over.
            size_t n = std::min<size_t>(at == 0 ? 2 : 7000, stream.size() - at);
            ::send(c, stream.data() + at, n, 0);
            at += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char buf[64];
        size_t want = 4 + std::string("(reqfullstate)").size();
        while (received.size() < want) {
            ssize_t k = ::recv(c, buf, sizeof buf, 0);
            // Leaving on a closed or failed connection keeps the thread from spinning, so the join
            // below can return.
            if (k <= 0) break;
            received.append(buf, static_cast<size_t>(k));
        }
    });
    SimMonitor monitor;
    std::string error;
    ASSERT_TRUE(monitor.Connect("127.0.0.1", listener.port(), error)) << error;
    std::string frame;
    ASSERT_TRUE(monitor.ReadFrame(frame, 5000));
    EXPECT_EQ(frame, frames[1]);
    ASSERT_TRUE(monitor.ReadFrame(frame, 5000));
    EXPECT_EQ(frame, frames[3]);
    EXPECT_TRUE(monitor.Send("(reqfullstate)"));
    // The command must be sent before the join, since the thread waits for it. Joining first also
    // makes it fine to read received, which the thread fills.
    server.join();
    EXPECT_EQ(received, Framed("(reqfullstate)"));
    // Nothing more: a timeout, the connection still open.
    EXPECT_FALSE(monitor.ReadFrame(frame, 50));
    EXPECT_FALSE(monitor.Closed());
    // A timeout and a closed peer both make ReadFrame return false; Closed() is what tells them
    // apart.
    listener.CloseClient();
    EXPECT_FALSE(monitor.ReadFrame(frame, 5000));
    EXPECT_TRUE(monitor.Closed());
}

TEST(MonitorClient, ConnectFailuresSayWhy) {
    int port = 0;
    {
        // The listener's destructor closes the socket at the end of this block, so the connection
        // attempt finds nobody listening on that port.
        Listener closed;  // a port that was free a moment ago and is closed now
        port = closed.port();
    }
    SimMonitor monitor;
    std::string error;
    EXPECT_FALSE(monitor.Connect("127.0.0.1", port, error));
    EXPECT_NE(error.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << error;
    // Only numeric addresses are accepted; a host name is reported as an error and not looked up.
    EXPECT_FALSE(monitor.Connect("localhost", 3200, error));
    EXPECT_NE(error.find("not an IPv4 address"), std::string::npos) << error;
    std::string frame;
    // Reading without a connection fails in the ordinary way, by returning false.
    EXPECT_FALSE(monitor.ReadFrame(frame, 10));
}

}  // namespace
