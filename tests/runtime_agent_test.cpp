// The real agent binary against the test peer: scene, init, empty commands in
// a test mode, the interrupt, and the ways a run ends.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testpeer.h"

namespace {

const int kWaitMs = 20000; // upper bound only; nothing here is timed

// Server messages recorded from a real server (cycles 0 to 3).
std::vector<std::string> Messages()
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/runtime_messages.txt");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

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
