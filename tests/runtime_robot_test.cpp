// The agent cycle in-process: Create, Init, Say and Run on the global objects,
// with the global connection talking to a test peer.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "acthandle.h"
#include "connection.h"
#include "msgparse.h"
#include "robot.h"
#include "testpeer.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

// Plays whole agent cycles against a peer inside the test process. Create connects and sends the
// scene; after that each Run takes one message like the one below and answers with a command
// frame, preceded by the init text on the first cycle. The objects are globals, so the fixture
// renews them before each test and gives the connection its default port and wait time back
// afterwards. Frames must be read at the peer in the order they were sent.
const char* const kMessage =
    "(time (now 2.16))(GS (sl 0) (sr 0) (t 0.00) (pm BeforeKickOff))(GYR (n torso) (rt 0.00 -0.00 0.00))"
    "(HJ (n hj1) (ax -0.00))(HJ (n hj2) (ax -0.00))";

class RobotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::cout.rdbuf(m_out.rdbuf());
        robot = Robot();
        wm = WorldModel();
        SenseParse = MsgParse();
        ACT = ActHandle();
        timer = Timer();
        // Closing writes a line even without a socket, so it happens after the capture starts and
        // the buffer is emptied at the end of this method.
        connection.CloseConnection();
        connection.SetHostIP("127.0.0.1");
        connection.SetHostPort(peer.Port());
        connection.iWaitMs = 5000;
        m_out.str("");
    }
    void TearDown() override
    {
        connection.CloseConnection();
        connection.SetHostPort(3100);
        connection.iWaitMs = 10000;
        std::cout.rdbuf(m_old);
    }
    // Create, then the scene message at the peer.
    void Connect()
    {
        // No second thread is needed: the connection waits in the listen queue and the scene frame
        // in the socket until the peer asks for them.
        ASSERT_TRUE(robot.Create());
        ASSERT_TRUE(peer.Accept(5000));
        std::string scene;
        ASSERT_TRUE(peer.ReadFrame(scene, 5000));
        EXPECT_EQ(scene, "(scene rsg/agent/nao/nao.rsg)");
    }
    std::string Out() const { return m_out.str(); }

    TestPeer peer;
    std::stringstream m_out;
    std::streambuf* m_old = nullptr;
};

} // namespace

TEST_F(RobotTest, CreateConnectsAndSendsScene)
{
    Connect();
    EXPECT_EQ(Out(), "connecting to TCP 127.0.0.1:" + std::to_string(peer.Port()) + "\n");
    // Create does not send the init text; that is left to the first Run.
    EXPECT_FALSE(robot.m_bInit);
}

TEST_F(RobotTest, CreateFailsWhenRefused)
{
    const int port = peer.Port();
    peer.StopListening();
    EXPECT_FALSE(robot.Create());
    EXPECT_EQ(Out(), "connecting to TCP 127.0.0.1:" + std::to_string(port) +
                         "\nconnection failed\nconnecting refused \n");
}

TEST_F(RobotTest, InitAndSayTexts)
{
    Connect();
    struct Case {
        int unum;
        const char* team;
        const char* init;
    };
    const Case cases[] = {
        {0, nullptr, "(init (unum 0)(teamname PELK2013))"},
        {7, "Blue", "(init (unum 7)(teamname Blue))"},
        {-2, "A B", "(init (unum -2)(teamname A B))"},
    };
    for (const Case& c : cases) {
        // A fresh world model brings back the default team name, which the case with a null team
        // relies on.
        wm = WorldModel();
        wm.SetCmdUnum(c.unum);
        if (c.team)
            wm.SetTeamName(c.team);
        // Cleared so that the check below shows this call setting it.
        robot.m_bInit = false;
        robot.Init();
        EXPECT_TRUE(robot.m_bInit);
        std::string text;
        ASSERT_TRUE(peer.ReadFrame(text, 5000));
        EXPECT_EQ(text, c.init);
    }
    robot.Say("abc");
    std::string text;
    ASSERT_TRUE(peer.ReadFrame(text, 5000));
    EXPECT_EQ(text, "(say abc)");
}

TEST_F(RobotTest, RunInTestModeSendsInitOnceAndEmptyCommands)
{
    wm.SetCmdType(CMD_WALK);
    wm.SetCmdUnum(4);
    Connect();
    timer.SetTimer(0);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The message must be sent before Run, which waits for it in this same thread.
        ASSERT_TRUE(peer.SendFrame(kMessage));
        EXPECT_TRUE(robot.Run());
        std::string text;
        if (cycle == 0) {
            ASSERT_TRUE(peer.ReadFrame(text, 5000));
            EXPECT_EQ(text, "(init (unum 4)(teamname PELK2013))");
        }
        // An empty command is still a frame, a length of zero without text, so there is something
        // to read in each cycle.
        ASSERT_TRUE(peer.ReadFrame(text, 5000));
        EXPECT_EQ(text, "") << cycle;
        // The cycle counter of a running motion advances once per cycle.
        EXPECT_EQ(timer.GetTime(), cycle + 1);
    }
    EXPECT_TRUE(robot.m_bInit);
    // The message was parsed and the world model brought up to date.
    EXPECT_DOUBLE_EQ(SenseParse.m_dServerTime, 2.16);
    // One scene, one init and three empty commands make five frames.
    EXPECT_EQ(peer.Received().size(), 5u);

    // A failed receive ends the cycle at once: nothing is sent.
    peer.CloseClient();
    EXPECT_FALSE(robot.Run());
    // Still 3 from the three full cycles: the failed one did not advance the counter.
    EXPECT_EQ(timer.GetTime(), 3);
    EXPECT_NE(Out().find(" ReadCError! \n"), std::string::npos);
}
