// Framing and failure behaviour of Connection against the test peer on loopback.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cout_capture.h"
#include "connection.h"
#include "testpeer.h"

namespace {

// Checks a TCP connection that carries text as frames: a four-byte length, high byte first, then
// the text. The plain tests build their own Connection and look at defaults, refusals and printed
// lines; the fixture tests start from a connected pair and compare what one end writes with what
// the other reads. Header builds the length bytes apart from the code under test, so 258 becomes
// 0, 0, 1, 2. Connection reports failures on standard output, so tests that swap the buffer of
// std::cout by hand must put it back before their local stream goes away.
std::string Header(uint32_t len)
{
    std::string h;
    h += static_cast<char>((len >> 24) & 0xff);
    h += static_cast<char>((len >> 16) & 0xff);
    h += static_cast<char>((len >> 8) & 0xff);
    h += static_cast<char>(len & 0xff);
    return h;
}

// A Connection talking to a TestPeer; standard output is captured (the
// capture is declared first so it outlives the connection's closing line).
class ConnectionTest : public ::testing::Test {
protected:
    // One thread can play both ends because the kernel completes the handshake through the listen
    // queue, so Connect returns before Accept is called. A failed assertion here keeps the test
    // body from running.
    void SetUp() override
    {
        ASSERT_TRUE(peer.Listening());
        conn.SetHostPort(peer.Port());
        conn.iWaitMs = 3000;
        ASSERT_TRUE(conn.Connect());
        ASSERT_TRUE(peer.Accept(5000));
    }

    std::string Out() const { return capture.Text(); }

    CoutCapture capture;
    TestPeer peer;
    Connection conn;
};

} // namespace

TEST(RuntimeConnectionBasics, Defaults)
{
    Connection c;
    EXPECT_STREQ(c.GetHostIP(), "127.0.0.1");
    EXPECT_EQ(c.GetHostPort(), 3100);
    EXPECT_EQ(c.socket_fd, -1);
    EXPECT_EQ(c.iWaitMs, 10000);
    // ASSERT stops at the first nonzero byte, so a dirty buffer gives one message with its index
    // rather than one for each byte.
    for (int i = 0; i < Connection::BUFFER_SIZE; ++i)
        ASSERT_EQ(c.mBuffer[i], 0) << i;
}

TEST(RuntimeConnectionBasics, KeepsOwnCopyOfHostText)
{
    Connection c;
    char host[] = "10.1.2.3";
    c.SetHostIP(host);
    // Changing the caller's array after the call would show through a stored pointer: the host
    // would then read 90.1.2.3.
    host[0] = '9';
    EXPECT_STREQ(c.GetHostIP(), "10.1.2.3");
    c.SetHostPort(4000);
    EXPECT_EQ(c.GetHostPort(), 4000);
}

TEST(RuntimeConnectionBasics, ClosingLineAlsoWithoutConnection)
{
    std::stringstream out;
    // The inner block ends the life of the Connection while std::cout still writes to the local
    // stream, because the line comes from its destructor.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    {
        Connection c;
        c.SetHostIP("10.0.0.5");
        c.SetHostPort(3200);
    }
    std::cout.rdbuf(old);
    EXPECT_EQ(out.str(), "closed connection to 10.0.0.5:3200\n");
}

TEST(RuntimeConnectionBasics, ReceiveWithoutSocketFailsAtTheWait)
{
    std::stringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    bool ok;
    {
        Connection c;
        std::string s = "unchanged";
        ok = c.ReceiveMsg(s);
        EXPECT_EQ(s, "unchanged");
    }
    std::cout.rdbuf(old);
    EXPECT_FALSE(ok);
    // The descriptor is still -1, hence EBADF; strerror supplies the platform's wording. The
    // second line is written as the inner block ends.
    EXPECT_EQ(out.str(), std::string("(SelectInput) select failed ") + strerror(EBADF) +
                             "\nclosed connection to 127.0.0.1:3100\n");
}

TEST(RuntimeConnectionBasics, ConnectFailures)
{
    // A bound socket that does not listen: connecting to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof(addr);
    // The port was zeroed by memset, so bind lets the kernel pick a free one and getsockname reads
    // it back. Keeping fd open to the end of the test reserves that port, so no other program can
    // start listening on it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen), 0);
    const int closedPort = ntohs(addr.sin_port);

    struct Case {
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1", closedPort},  // nobody listens
        {"localhost", closedPort},  // a name is not looked up
        {"not-an-address", 3100},
    };
    for (const Case& c : cases) {
        std::stringstream out;
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        bool ok;
        {
            Connection conn;
            conn.SetHostIP(c.host);
            conn.SetHostPort(c.port);
            ok = conn.Connect();
            conn.CloseConnection();
        }
        std::cout.rdbuf(old);
        EXPECT_FALSE(ok) << c.host;
        // "connection failed" and its newline are 18 characters; the closing lines that follow are
        // not compared here.
        EXPECT_EQ(out.str().substr(0, 18), "connection failed\n") << c.host;
    }
    close(fd);
}

TEST_F(ConnectionTest, SendPutsLengthAndTextOnTheWire)
{
    const std::vector<std::string> texts = {"(say x)", "", "(scene rsg/agent/nao/nao.rsg)",
                                            std::string(Connection::MAX_TEXT, 'a')};
    for (const std::string& t : texts) {
        ASSERT_TRUE(conn.SendMsg(t)) << t.size();
        std::string bytes;
        // The read takes exactly this frame, so the next round starts on a frame boundary. For the
        // empty text that is the four length bytes alone.
        ASSERT_TRUE(peer.ReadBytes(bytes, 4 + t.size(), 5000));
        EXPECT_EQ(bytes, Header(static_cast<uint32_t>(t.size())) + t);
    }
    ASSERT_TRUE(conn.SendMsg("(say x)"));
    std::string bytes;
    ASSERT_TRUE(peer.ReadBytes(bytes, 11, 5000));
    // The explicit 11 (4 length bytes and 7 characters) is needed: built from the literal alone,
    // the string would end at the first zero byte and be empty.
    EXPECT_EQ(bytes, std::string("\0\0\0\7(say x)", 11));
    EXPECT_EQ(Out(), "");
}

TEST_F(ConnectionTest, SmallFramesGoOutWithoutWaitingForAcknowledgement)
{
    // Without TCP_NODELAY the kernel may hold back a small segment while earlier data is
    // unacknowledged, which would delay short frames. The test reads the option and measures no
    // time.
    int flag = 0;
    socklen_t len = sizeof(flag);
    ASSERT_EQ(getsockopt(conn.socket_fd, IPPROTO_TCP, TCP_NODELAY, &flag, &len), 0);
    EXPECT_NE(flag, 0);
}

TEST_F(ConnectionTest, TooLongOutgoingTextIsRefusedWhole)
{
    // The first size is one above the limit, and the wire test sends exactly MAX_TEXT, so together
    // they pin the boundary.
    const std::vector<std::size_t> sizes = {Connection::MAX_TEXT + 1, 20000, 100000};
    for (std::size_t n : sizes)
        EXPECT_FALSE(conn.SendMsg(std::string(n, 'b'))) << n;
    EXPECT_EQ(Out(), "sendMessage failed\nsendMessage failed\nsendMessage failed\n");
    // Nothing of the refused texts went out: the next bytes are the next frame.
    ASSERT_TRUE(conn.SendMsg("ok"));
    std::string text;
    ASSERT_TRUE(peer.ReadFrame(text, 5000));
    EXPECT_EQ(text, "ok");
}

TEST_F(ConnectionTest, PartialSendsContinueUntilTheFrameIsOut)
{
    // Tiny socket buffers make each send accept only part of a long frame.
    int small = 1024;
    // The kernel may adjust the requested sizes (Linux doubles them and applies a minimum), so the
    // buffers are small but not exactly 1024 bytes.
    setsockopt(conn.socket_fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(peer.ClientFd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    std::string text;
    // The running alphabet makes a lost, repeated or misplaced piece visible, where a single
    // repeated letter could hide a swap.
    for (int i = 0; i < Connection::MAX_TEXT; ++i)
        text += static_cast<char>('a' + i % 26);
    std::string got;
    std::thread reader([&] {
        // The delay lets the buffers fill before anyone reads. The reader needs its own thread,
        // since SendMsg may be unable to finish until the other end drains the socket.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peer.ReadFrame(got, 10000);
    });
    EXPECT_TRUE(conn.SendMsg(text));
    reader.join();
    EXPECT_EQ(got, text);
}

TEST_F(ConnectionTest, SendToClosedPeerFailsWithoutSigpipe)
{
    // With the default action a SIGPIPE would end this test process.
    struct sigaction dfl, old;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    // The signal action belongs to the whole process, so the former one is saved here and put back
    // after the loop.
    sigaction(SIGPIPE, &dfl, &old);
    peer.CloseClient();
    bool failed = false;
    // The first send after the close can still succeed, because the kernel takes the bytes before
    // the peer's reset arrives. Up to 200 tries, 5 ms apart, allow about a second for the failure
    // to show.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !conn.SendMsg("(say x)");
        if (!failed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sigaction(SIGPIPE, &old, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Out(), "sendMessage failed\n");
}

TEST_F(ConnectionTest, AnySplitOfAFrameIsReceivedWhole)
{
    const std::string first = "(time (now 2.16))(GS (sl 0) (sr 0) (t 0.00) (pm BeforeKickOff))";
    const std::string second = "(time (now 2.18))";
    // Sizes count frame bytes including the header. In {3, 5} the second piece carries the last
    // header byte and four body bytes. A split may name fewer bytes than the frame has: the first
    // row names 34 of 67, and the rest must follow for the text to match.
    const std::vector<std::vector<std::size_t>> splits = {
        {1, 3, 10, 20},       // header 1 + 3, body in three pieces
        {2, 2, 1, 1},         // header 2 + 2, body byte by byte first
        {3, 5},               // header and body straddled
        {4 + first.size()},   // all at once
    };
    for (const auto& split : splits) {
        bool sent = false;
        std::thread writer([&] {
            sent = peer.SendFrameSplit(first, split, 20);
            // The next frame follows at once: it must stay in the socket.
            sent = sent && peer.SendFrame(second);
        });
        std::string a, b;
        EXPECT_TRUE(conn.ReceiveMsg(a));
        // Joining first makes it valid to read sent, and means that the second frame has been
        // written before it is asked for.
        writer.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(a, first);
        EXPECT_TRUE(conn.ReceiveMsg(b));
        EXPECT_EQ(b, second);
        // The second text (17 characters) is shorter than the first (63), so this also shows that
        // the buffer ends after the new text and no tail of the old one remains.
        EXPECT_STREQ(conn.GetMsg(), second.c_str());
    }
    EXPECT_EQ(Out(), "");
}

TEST_F(ConnectionTest, EmptyFrameIsEmptyText)
{
    // A length of zero completes the frame after four bytes, so the receiver must not wait for a
    // body, and it must replace "old" rather than leave it.
    ASSERT_TRUE(peer.SendRaw(Header(0)));
    std::string s = "old";
    EXPECT_TRUE(conn.ReceiveMsg(s));
    EXPECT_EQ(s, "");
}

TEST_F(ConnectionTest, LongestIncomingTextIsAccepted)
{
    const std::string text(Connection::MAX_TEXT, 'z');
    std::thread writer([&] { peer.SendFrame(text); });
    std::string s;
    EXPECT_TRUE(conn.ReceiveMsg(s));
    writer.join();
    EXPECT_EQ(s, text);
    // The buffer holds the header too, so the end mark of the longest text sits at index 4 +
    // MAX_TEXT, which must still lie inside the buffer.
    EXPECT_EQ(conn.mBuffer[4 + Connection::MAX_TEXT], 0);
}

TEST_F(ConnectionTest, OversizedLengthsAreRefused)
{
    // The last two values are negative when read as signed 32-bit numbers, and 0xFFFFFFFF plus the
    // 4 header bytes wraps to 3, so a check made after such arithmetic would let them through.
    const std::vector<uint32_t> lengths = {16380u, 16384u, 1u << 31, 0xFFFFFFFFu};
    for (uint32_t len : lengths) {
        TestPeer p;
        Connection c;
        c.SetHostPort(p.Port());
        ASSERT_TRUE(c.Connect());
        ASSERT_TRUE(p.Accept(5000));
        ASSERT_TRUE(p.SendRaw(Header(len) + "abc"));
        std::stringstream out;
        // Only ReceiveMsg writes to the local stream; the closing line of c goes to the fixture's
        // capture and stays out of the comparison.
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        std::string s = "unchanged";
        bool ok = c.ReceiveMsg(s);
        std::cout.rdbuf(old);
        EXPECT_FALSE(ok) << len;
        EXPECT_EQ(s, "unchanged");
        EXPECT_EQ(out.str(), "too long message; aborting\n") << len;
    }
}

TEST_F(ConnectionTest, PeerClosingBetweenFramesOrInsideAFrame)
{
    struct Case {
        const char* name;
        std::string bytesBeforeClose;
    };
    const Case cases[] = {
        {"between frames", ""},
        {"inside the header", std::string("\0\0", 2)},
        {"inside the body", Header(10) + "abcd"},
    };
    for (const Case& c : cases) {
        TestPeer p;
        Connection cn;
        cn.SetHostPort(p.Port());
        cn.iWaitMs = 5000;
        ASSERT_TRUE(cn.Connect());
        ASSERT_TRUE(p.Accept(5000));
        ASSERT_TRUE(p.SendFrame("(first)"));
        // SendRaw may report failure for the empty string, which is accepted because there is
        // nothing to send.
        ASSERT_TRUE(p.SendRaw(c.bytesBeforeClose) || c.bytesBeforeClose.empty());
        p.CloseClient();
        std::stringstream out;
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        std::string s;
        // Bytes sent before the close stay readable, so the first frame arrives whole and only the
        // second call meets the end of the stream.
        bool first = cn.ReceiveMsg(s);
        std::string kept = s;
        bool second = cn.ReceiveMsg(s);
        std::cout.rdbuf(old);
        EXPECT_TRUE(first) << c.name;
        EXPECT_FALSE(second) << c.name;
        EXPECT_EQ(s, kept) << c.name;
        EXPECT_EQ(out.str(), " ReadCError! \n") << c.name;
    }
}

TEST_F(ConnectionTest, SilentPeerEndsTheWait)
{
    conn.iWaitMs = 100;
    // Silence before a frame, and silence in the middle of one.
    std::string s;
    EXPECT_FALSE(conn.ReceiveMsg(s));
    ASSERT_TRUE(peer.SendRaw(Header(20) + "abc"));
    EXPECT_FALSE(conn.ReceiveMsg(s));
    const std::string out = Out();
    const std::string prefix = "(SelectInput) select failed ";
    // select leaves errno alone on a timeout, so only the fixed prefix of each report is compared
    // and not the error text after it.
    ASSERT_EQ(out.compare(0, prefix.size(), prefix), 0) << out;
    EXPECT_NE(out.find("\n" + prefix), std::string::npos) << out;
}

namespace {
std::atomic<int> gSignals{0};
void CountSignal(int) { gSignals++; }
} // namespace

TEST_F(ConnectionTest, InterruptedWaitResumes)
{
    struct sigaction sa, old;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = CountSignal;
    // select returns EINTR even with SA_RESTART, so the wait resumes only if Connection itself
    // calls it again.
    sa.sa_flags = SA_RESTART; // as signal() installs handlers
    sigaction(SIGUSR1, &sa, &old);
    gSignals = 0;
    // Taken here and not in the lambda, where pthread_self would name the writer and the signals
    // would miss the waiting thread.
    const pthread_t receiver = pthread_self();
    std::thread writer([&] {
        // Interrupt the wait several times, then deliver the frame in two pieces
        // with more interrupts between them.
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(receiver, SIGUSR1);
        }
        peer.SendRaw(Header(5) + "ab");
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(receiver, SIGUSR1);
        }
        peer.SendRaw("cde");
    });
    std::string s;
    bool ok = conn.ReceiveMsg(s);
    writer.join();
    // The old action comes back only after the join: a SIGUSR1 arriving under the default action
    // would end the process.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s, "abcde");
    // Pending signals of one kind merge, so ten sends need not give ten calls; one is enough to
    // show that the handler ran.
    EXPECT_GE(gSignals.load(), 1);
    EXPECT_EQ(Out(), "");
}

TEST_F(ConnectionTest, CloseWritesLineAndForgetsSocket)
{
    conn.CloseConnection();
    EXPECT_EQ(conn.socket_fd, -1);
    // The second close has no socket left but still writes its line. Forgetting the descriptor
    // matters because the system may reuse its number for another file.
    conn.CloseConnection();
    const std::string line = "closed connection to 127.0.0.1:" + std::to_string(peer.Port()) + "\n";
    EXPECT_EQ(Out(), line + line);
    std::string s;
    EXPECT_TRUE(peer.WaitForClose(5000));
}
