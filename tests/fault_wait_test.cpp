// Fault injection while the agent waits: a peer that stalls inside a frame
// (the agent's ten-second wait runs out), and interrupts arriving while it
// waits for input or while it works through frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "fault_common.h"
#include "testpeer.h"

using fault::AgentRun;
using fault::EndsWith;
using fault::kWaitMs;
using fault::Session;

namespace {

void Play(AgentRun& run, const std::vector<std::string>& msgs, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        ASSERT_TRUE(run.Cycle(msgs[i])) << "cycle " << i;
}

} // namespace

// The only test that lets the ten seconds of the agent's wait run out.
TEST(FaultWait, PeerStallingInsideAFrameEndsTheRunAfterTheWait)
{
    const std::vector<std::string> msgs = Session("standing.txt");
    ASSERT_GE(msgs.size(), 20u);
    AgentRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_NO_FATAL_FAILURE(Play(run, msgs, 0, 10));
    // Half a frame, then silence with the connection open.
    const std::string frame = TestPeer::Frame(msgs[10]);
    ASSERT_TRUE(run.peer.SendRaw(frame.substr(0, frame.size() / 2)));
    const int status = run.agent.Wait(kWaitMs + 10000);
    EXPECT_EQ(status, 0);
    const std::string out = run.agent.Output();
    const std::string closing = "closed connection to " + run.Where() + "\n";
    ASSERT_TRUE(EndsWith(out, closing)) << out;
    // The line before the closing line is the failed wait with the system's error text.
    const std::string rest = out.substr(0, out.size() - closing.size());
    const std::size_t lineStart = rest.rfind('\n', rest.size() - 2);
    const std::string line = rest.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    EXPECT_EQ(line.compare(0, 28, "(SelectInput) select failed "), 0) << line;
    EXPECT_EQ(run.agent.ErrorOutput(), "");
    // Nothing was answered after the last whole frame.
    EXPECT_TRUE(run.peer.WaitForClose(kWaitMs));
    std::size_t commands = 0;
    for (const std::string& text : run.peer.Received())
        commands += fault::IsJointCommand(text);
    EXPECT_EQ(commands, 10u);
}

TEST(FaultWait, InterruptDuringTheWaitLetsTheNextCycleFinish)
{
    struct Case {
        const char* name;
        std::size_t cycles;  // whole cycles before the interrupt
        int interrupts;      // signals sent while the agent waits
        bool thenFrame;      // the peer then sends a frame (else it closes)
    };
    const std::vector<Case> cases = {
        {"before the first message", 0, 1, true},
        {"in play", 40, 1, true},
        {"several interrupts", 40, 5, true},
        {"peer closes after the interrupt", 40, 1, false},
    };
    const std::vector<std::string> msgs = Session("fall.txt");
    ASSERT_GE(msgs.size(), 50u);
    for (const Case& c : cases) {
        AgentRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start()) << c.name;
        ASSERT_NO_FATAL_FAILURE(Play(run, msgs, 0, c.cycles)) << c.name;
        for (int k = 0; k < c.interrupts; ++k) {
            ASSERT_TRUE(run.agent.WaitUntilBlocked(kWaitMs)) << c.name;
            ASSERT_TRUE(run.agent.Interrupt()) << c.name;
        }
        // The wait resumes: the agent is still there, waiting.
        ASSERT_TRUE(run.agent.WaitUntilBlocked(kWaitMs)) << c.name;
        if (c.thenFrame) {
            ASSERT_TRUE(run.Cycle(msgs[c.cycles])) << c.name;
            // The loop ends after that cycle, without another receive.
            EXPECT_TRUE(run.peer.WaitForClose(kWaitMs)) << c.name;
            run.ExpectEnd(0, "", c.name);
            EXPECT_EQ(run.agent.Output().find("ReadCError"), std::string::npos) << c.name;
        } else {
            run.peer.CloseClient();
            run.ExpectEnd(0, " ReadCError! \n", c.name);
        }
    }
}

TEST(FaultWait, InterruptWhileFramesKeepComingEndsAfterAWholeCycle)
{
    // The peer sends without pause, so the interrupt lands while the agent is
    // at work or has its next frame already waiting. It finishes the cycle it
    // is in and stops: every answer is whole, no receive fails.
    const std::vector<std::string> msgs = Session("standing.txt");
    ASSERT_GE(msgs.size(), 300u);
    AgentRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    std::atomic<bool> stop(false);
    std::thread sender([&] {
        for (std::size_t i = 0; i < 1000000 && !stop; ++i)
            if (!run.peer.SendFrame(msgs[i % 300]))
                break; // the agent has gone
    });
    bool answered = run.ReadCommand() && run.ReadCommand();
    bool interrupted = run.agent.Interrupt();
    bool closed = run.peer.WaitForClose(kWaitMs);
    stop = true;
    run.ExpectEnd(0, "");
    sender.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(closed);
    const std::string out = run.agent.Output();
    EXPECT_EQ(out.find("ReadCError"), std::string::npos);
    EXPECT_EQ(out.find("select failed"), std::string::npos);
}
