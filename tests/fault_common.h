// Helpers of the fault-injection tests: the real agent binary in normal play
// against the test peer, fed with recorded server messages.
#ifndef FAULT_COMMON_H
#define FAULT_COMMON_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "capture_messages.h"
#include "testpeer.h"

namespace fault {

// Upper bound for anything the agent is waited for; nothing is timed.
const int kWaitMs = 20000;

// The recorded server messages of one session in tests/data, in order.
inline std::vector<std::string> Session(const std::string& name) { return LoadCapture(name); }

inline std::string Header(uint32_t len)
{
    std::string h;
    h += static_cast<char>((len >> 24) & 0xff);
    h += static_cast<char>((len >> 16) & 0xff);
    h += static_cast<char>((len >> 8) & 0xff);
    h += static_cast<char>(len & 0xff);
    return h;
}

inline bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

inline bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The joint command closes every cycle; init, beam and say frames may come before it.
inline bool IsJointCommand(const std::string& text)
{
    return !StartsWith(text, "(init ") && !StartsWith(text, "(beam ") && !StartsWith(text, "(say ") &&
           !StartsWith(text, "(scene ");
}

// The agent in normal play (decision layer on) connected to a test peer.
struct AgentRun {
    TestPeer peer;
    AgentProcess agent;

    std::string Where() const { return "127.0.0.1:" + std::to_string(peer.Port()); }

    // Starts the agent, accepts it and reads the scene message.
    void Start(std::vector<std::string> args = {})
    {
        ASSERT_TRUE(peer.Listening());
        args.insert(args.begin(), PortOption(peer));
        ASSERT_TRUE(agent.Start(args));
        ASSERT_TRUE(peer.Accept(kWaitMs));
        std::string scene;
        ASSERT_TRUE(peer.ReadFrame(scene, kWaitMs));
        ASSERT_EQ(scene, "(scene rsg/agent/nao/nao.rsg)");
    }

    // Reads frames until the cycle's joint command; false when it does not come.
    bool ReadCommand(std::string* command = nullptr)
    {
        std::string text;
        for (;;) {
            if (!peer.ReadFrame(text, kWaitMs))
                return false;
            if (IsJointCommand(text)) {
                if (command)
                    *command = text;
                return true;
            }
        }
    }

    // One whole cycle: a frame out, the agent's answer back.
    bool Cycle(const std::string& msg)
    {
        return peer.SendFrame(msg) && ReadCommand();
    }

    // Waits for the exit and checks the status, the last line before the
    // closing line, and that nothing went to standard error (no sanitizer report).
    void ExpectEnd(int status, const std::string& lastLine, const std::string& what = "")
    {
        EXPECT_EQ(agent.Wait(kWaitMs), status) << what;
        const std::string out = agent.Output();
        EXPECT_TRUE(StartsWith(out, "connecting to TCP " + Where() + "\nStart Playing....\n"))
            << what << "\n" << out.substr(0, 400);
        EXPECT_TRUE(EndsWith(out, lastLine + "closed connection to " + Where() + "\n"))
            << what << "\n..." << out.substr(out.size() > 400 ? out.size() - 400 : 0);
        EXPECT_EQ(agent.ErrorOutput(), "") << what;
    }
};

} // namespace fault

#endif
