// The real agent binary against the test peer: scene, init, empty commands in
// a test mode, the interrupt, and the ways a run ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testpeer.h"

namespace {

const int kWaitMs = 20000; // upper bound only; nothing here is timed

// Recorded server messages of a file in tests/data, one per line ('#' lines are comments).
std::vector<std::string> MessagesOf(const std::string& file)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + file);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

// Server messages recorded from a real server (cycles 0 to 3).
std::vector<std::string> Messages() { return MessagesOf("runtime_messages.txt"); }

std::string Where(const TestPeer& peer)
{
    return "127.0.0.1:" + std::to_string(peer.Port());
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Starts the agent, accepts it and reads the scene message.
void StartAgent(TestPeer& peer, AgentProcess& agent, std::vector<std::string> args)
{
    args.insert(args.begin(), PortOption(peer));
    ASSERT_TRUE(agent.Start(args));
    ASSERT_TRUE(peer.Accept(kWaitMs));
    std::string scene;
    ASSERT_TRUE(peer.ReadFrame(scene, kWaitMs));
    EXPECT_EQ(scene, "(scene rsg/agent/nao/nao.rsg)");
}

} // namespace

TEST(RuntimeAgent, TestModeAnswersEveryMessageWithAnEmptyCommand)
{
    const std::vector<std::string> msgs = Messages();
    ASSERT_EQ(msgs.size(), 4u);
    TestPeer peer;
    AgentProcess agent;
    StartAgent(peer, agent, {"--unum=7", "--teamname=Blue", "--walk"});
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        ASSERT_TRUE(peer.SendFrame(msgs[i]));
        std::string text;
        if (i == 0) {
            ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
            EXPECT_EQ(text, "(init (unum 7)(teamname Blue))");
        }
        ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
        EXPECT_EQ(text, "") << "cycle " << i;
    }
    // The server goes away between frames: the next receive fails, status 0.
    peer.CloseClient();
    EXPECT_EQ(agent.Wait(kWaitMs), 0);
    EXPECT_EQ(peer.Received().size(), 6u);
    const std::string out = agent.Output();
    EXPECT_TRUE(StartsWith(out, "connecting to TCP " + Where(peer) + "\nStart Playing....\n")) << out;
    EXPECT_TRUE(EndsWith(out, " ReadCError! \nclosed connection to " + Where(peer) + "\n")) << out;
    EXPECT_EQ(agent.ErrorOutput(), "");
}

TEST(RuntimeAgent, DefaultInitMessage)
{
    const std::vector<std::string> msgs = Messages();
    ASSERT_FALSE(msgs.empty());
    TestPeer peer;
    AgentProcess agent;
    StartAgent(peer, agent, {});
    ASSERT_TRUE(peer.SendFrame(msgs[0]));
    std::string text;
    ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
    EXPECT_EQ(text, "(init (unum 0)(teamname PELK2013))");
    peer.CloseClient();
    EXPECT_EQ(agent.Wait(kWaitMs), 0);
    EXPECT_EQ(agent.ErrorOutput(), "");
}

TEST(RuntimeAgent, InterruptLetsTheCurrentCycleFinish)
{
    const std::vector<std::string> msgs = Messages();
    ASSERT_EQ(msgs.size(), 4u);
    TestPeer peer;
    AgentProcess agent;
    StartAgent(peer, agent, {"--kick"});
    std::string text;
    ASSERT_TRUE(peer.SendFrame(msgs[0]));
    ASSERT_TRUE(peer.ReadFrame(text, kWaitMs)); // init
    ASSERT_TRUE(peer.ReadFrame(text, kWaitMs)); // command
    // The next cycle has begun: half of its frame is in, the agent waits for the rest.
    const std::string frame = TestPeer::Frame(msgs[1]);
    ASSERT_TRUE(peer.SendRaw(frame.substr(0, 100)));
    ASSERT_TRUE(agent.WaitUntilBlocked(kWaitMs));
    ASSERT_TRUE(agent.Interrupt());
    ASSERT_TRUE(agent.WaitUntilBlocked(kWaitMs));
    // The interrupted wait resumes: the frame is received whole and answered.
    ASSERT_TRUE(peer.SendRaw(frame.substr(100)));
    ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
    EXPECT_EQ(text, "");
    // Then the loop ends without waiting for another message.
    EXPECT_TRUE(peer.WaitForClose(kWaitMs));
    EXPECT_EQ(agent.Wait(kWaitMs), 0);
    EXPECT_EQ(peer.Received().size(), 4u);
    const std::string out = agent.Output();
    EXPECT_EQ(out, "connecting to TCP " + Where(peer) + "\nStart Playing....\nclosed connection to " +
                       Where(peer) + "\n");
    EXPECT_EQ(agent.ErrorOutput(), "");
}

TEST(RuntimeAgent, FailedReceivesEndTheRunWithStatusZero)
{
    struct Case {
        const char* name;
        std::string bytes; // sent after the first cycle, then the peer stalls or closes
        bool close;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"oversized frame", std::string("\0\0\x40\0", 4) + "abc", false, "too long message; aborting\n"},
        {"largest length", std::string("\xff\xff\xff\xff", 4), false, "too long message; aborting\n"},
        {"closed inside the header", std::string("\0\0", 2), true, " ReadCError! \n"},
        {"closed inside the body", TestPeer::Frame("(time (now 1.00))").substr(0, 9), true,
         " ReadCError! \n"},
    };
    const std::vector<std::string> msgs = Messages();
    ASSERT_FALSE(msgs.empty());
    for (const Case& c : cases) {
        TestPeer peer;
        AgentProcess agent;
        StartAgent(peer, agent, {"--demo"});
        std::string text;
        ASSERT_TRUE(peer.SendFrame(msgs[0]));
        ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
        ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
        ASSERT_TRUE(peer.SendRaw(c.bytes));
        if (c.close)
            peer.CloseClient();
        EXPECT_EQ(agent.Wait(kWaitMs), 0) << c.name;
        EXPECT_TRUE(EndsWith(agent.Output(), c.line + "closed connection to " + Where(peer) + "\n"))
            << c.name << ": " << agent.Output();
        EXPECT_EQ(agent.ErrorOutput(), "") << c.name;
    }
}

TEST(RuntimeAgent, SplitFramesAreReceivedWhole)
{
    const std::vector<std::string> msgs = Messages();
    ASSERT_EQ(msgs.size(), 4u);
    TestPeer peer;
    AgentProcess agent;
    StartAgent(peer, agent, {"--standup"});
    const std::vector<std::vector<std::size_t>> splits = {{1, 3, 200, 300}, {2, 2, 1}, {5}, {}};
    std::string text;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        // Two frames back to back, the first cut into pieces: one command each.
        ASSERT_TRUE(peer.SendFrameSplit(msgs[i], splits[i], 10));
        if (i == 0) {
            ASSERT_TRUE(peer.ReadFrame(text, kWaitMs)); // init
        }
        ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
        EXPECT_EQ(text, "");
    }
    peer.CloseClient();
    EXPECT_EQ(agent.Wait(kWaitMs), 0);
    EXPECT_EQ(peer.Received().size(), 6u);
}

namespace {

// Every frame the agent sends over the given messages (answered one by one), the scene first.
std::vector<std::string> FramesFor(const std::vector<std::string>& args, const std::vector<std::string>& msgs)
{
    TestPeer peer;
    AgentProcess agent;
    std::vector<std::string> all = args;
    all.insert(all.begin(), PortOption(peer));
    EXPECT_TRUE(agent.Start(all));
    EXPECT_TRUE(peer.Accept(kWaitMs));
    std::string text;
    EXPECT_TRUE(peer.ReadFrame(text, kWaitMs)); // the scene
    for (const std::string& m : msgs) {
        EXPECT_TRUE(peer.SendFrame(m));
        // Answered when the joint command (the frame that is no init, beam or say) has come.
        do {
            if (!peer.ReadFrame(text, kWaitMs))
                return peer.Received();
        } while (StartsWith(text, "(init ") || StartsWith(text, "(beam ") || StartsWith(text, "(say "));
    }
    peer.CloseClient();
    EXPECT_EQ(agent.Wait(kWaitMs), 0);
    EXPECT_EQ(agent.ErrorOutput(), "");
    return peer.Received();
}

} // namespace

// --sync appends (syn) to every joint command and changes nothing else on the wire; --type
// asks for the heterogeneous scene. Played by the field player over recorded messages.
TEST(RuntimeAgent, SyncAndTypeChangeOnlyTheirOwnParts)
{
    const std::vector<std::string> msgs = Messages();
    ASSERT_EQ(msgs.size(), 4u);
    const std::vector<std::string> plain = FramesFor({"--unum=1"}, msgs);
    ASSERT_EQ(plain.front(), "(scene rsg/agent/nao/nao.rsg)");
    for (const std::string& f : plain)
        EXPECT_EQ(f.find("(syn)"), std::string::npos) << f;
    const std::vector<std::string> synced = FramesFor({"--unum=1", "--sync", "--type=2"}, msgs);
    ASSERT_EQ(synced.size(), plain.size());
    EXPECT_EQ(synced.front(), "(scene rsg/agent/nao/nao_hetero.rsg 2)");
    int commands = 0;
    for (std::size_t i = 1; i < plain.size(); ++i) {
        const bool command = !StartsWith(plain[i], "(init ") && !StartsWith(plain[i], "(beam ") &&
                             !StartsWith(plain[i], "(say ");
        commands += command;
        EXPECT_EQ(synced[i], command ? plain[i] + "(syn)" : plain[i]) << i;
    }
    EXPECT_EQ(commands, 4);
    EXPECT_EQ(FramesFor({"--unum=1", "--type=0"}, msgs).front(), "(scene rsg/agent/nao/nao_hetero.rsg 0)");
}

// A robot of type 4 has a toe joint per foot, which no motion moves: every command holds
// both toes at 0 degrees, with a speed of 0.1 times the angle's error, also in a test mode.
TEST(RuntimeAgent, TypeFourHoldsItsToes)
{
    const std::vector<std::string> msgs = MessagesOf("type4_messages.txt");
    ASSERT_GE(msgs.size(), 10u);
    const std::vector<std::string> frames = FramesFor({"--unum=5", "--type=4", "--walk", "--sync"}, msgs);
    ASSERT_EQ(frames.size(), msgs.size() + 2);
    EXPECT_EQ(frames[0], "(scene rsg/agent/nao/nao_hetero.rsg 4)");
    EXPECT_EQ(frames[1], "(init (unum 5)(teamname PELK2013))");
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        auto angle = [&](const std::string& joint) {
            std::size_t p = msgs[i].find("(n " + joint + ") (ax ");
            return p == std::string::npos ? 0.0 : std::stod(msgs[i].substr(p + 12));
        };
        std::ostringstream want;
        want << "(lle7 " << (0.0 - angle("llj7")) * 0.1 << ")(rle7 " << (0.0 - angle("rlj7")) * 0.1 << ")(syn)";
        EXPECT_EQ(frames[i + 2], want.str()) << i;
    }
    EXPECT_NE(frames.back().find("(lle7 -1.604)"), std::string::npos) << frames.back();
    // Without --type=4 the toes stay out of the command.
    for (const std::string& f : FramesFor({"--unum=5", "--walk"}, msgs))
        EXPECT_EQ(f.find("le7"), std::string::npos) << f;
}

// A robot the server never names (team full, or its type refused) has no place in the game:
// 3 s of wall time after its init the agent says so on standard error, closes the connection
// and ends with status 3; standard output stays as in any other run.
TEST(RuntimeAgent, RobotWithNoPlaceEndsTheRun)
{
    const std::vector<std::string> msgs = Messages();
    ASSERT_FALSE(msgs.empty());
    TestPeer peer;
    AgentProcess agent;
    StartAgent(peer, agent, {"--unum=8", "--sync", "--kick"});
    std::string text;
    bool closed = false;
    // The first recorded message names no number; it is sent again and again, 50 per second.
    for (int i = 0; i < 600 && !closed; ++i) {
        if (!peer.SendFrame(msgs[0]))
            break;
        if (!peer.ReadFrame(text, kWaitMs)) {
            closed = true;
        } else if (i == 0) {
            EXPECT_EQ(text, "(init (unum 8)(teamname PELK2013))");
            ASSERT_TRUE(peer.ReadFrame(text, kWaitMs));
        }
        usleep(20000);
    }
    EXPECT_TRUE(closed || peer.WaitForClose(kWaitMs));
    EXPECT_EQ(agent.Wait(kWaitMs), 3);
    EXPECT_EQ(agent.ErrorOutput(), "the server gave this robot no place: team full, or its robot type refused\n");
    const std::string out = agent.Output();
    EXPECT_TRUE(StartsWith(out, "connecting to TCP " + Where(peer) + "\nStart Playing....\n")) << out;
    EXPECT_TRUE(EndsWith(out, "\nclosed connection to " + Where(peer) + "\n")) << out;
    // Every cycle it played was answered, (syn) included, until the end: all
    // frames but the first two (init and the scene). How many cycles fit into
    // the agent's wait for a place depends on the machine's load.
    const std::vector<std::string> received = peer.Received();
    int synced = 0;
    for (const std::string& f : received)
        synced += EndsWith(f, "(syn)");
    EXPECT_GE(synced, 20);
    EXPECT_EQ(static_cast<size_t>(synced) + 2, received.size());
}
