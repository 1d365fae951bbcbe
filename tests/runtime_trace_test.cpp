// The trace option end to end: the real agent binary played in lock step
// against the test peer on recorded server messages. Without the option the
// standard output and every frame sent are those of a run recorded before the
// option existed.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testpeer.h"

namespace {

const int kWaitMs = 20000; // upper bound only; nothing here is timed

std::vector<std::string> LoadCapture(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A scripted run: every message of a capture, one per cycle, each answered by
// the agent's frames up to its joint command before the next goes out.
struct ScriptedRun {
    std::vector<std::vector<std::string>> cycles; // frames sent in each cycle, the joint command last
    std::string output;                           // standard output, the peer's port written as PORT
    int status = -1;
};

ScriptedRun PlayCapture(const std::vector<std::string>& messages, const std::vector<std::string>& extraArgs)
{
    ScriptedRun run;
    TestPeer peer;
    AgentProcess agent;
    std::vector<std::string> args = {PortOption(peer)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (!agent.Start(args) || !peer.Accept(kWaitMs))
        return run;
    std::string scene;
    if (!peer.ReadFrame(scene, kWaitMs))
        return run;
    run.cycles.push_back({scene});
    for (const std::string& msg : messages) {
        if (!peer.SendFrame(msg))
            return run;
        std::vector<std::string> frames;
        for (;;) {
            std::string frame;
            if (!peer.ReadFrame(frame, kWaitMs))
                return run;
            frames.push_back(frame);
            if (!StartsWith(frame, "(beam ") && !StartsWith(frame, "(init ") && !StartsWith(frame, "(say "))
                break;
        }
        run.cycles.push_back(frames);
    }
    peer.CloseClient();
    run.status = agent.Wait(kWaitMs);
    run.output = std::regex_replace(agent.Output(), std::regex("127\\.0\\.0\\.1:" + std::to_string(peer.Port())),
                                    "127.0.0.1:PORT");
    return run;
}

// Every frame of a run, one a line, in the order sent.
std::string FrameLines(const ScriptedRun& run)
{
    std::string text;
    for (const std::vector<std::string>& frames : run.cycles)
        for (const std::string& f : frames)
            text += f + "\n";
    return text;
}

// The scripted runs: a field player that beams, squats, walks, falls and gets
// up; a keeper (its uniform number rewritten to 9) before kick-off.
struct Scenario {
    const char* name;
    const char* capture;
    std::vector<std::string> args;
};

const Scenario kScenarios[] = {
    {"field", "fall.txt", {"--unum=1"}},
    {"keeper", "ball_near.txt", {"--unum=9", "--teamname=PELK2013"}},
};

std::vector<std::string> ScenarioMessages(const Scenario& s)
{
    std::vector<std::string> msgs = LoadCapture(s.capture);
    if (std::string(s.name) == "keeper")
        for (std::string& m : msgs) {
            std::size_t p = m.find("(unum 3)");
            if (p != std::string::npos)
                m.replace(p, 8, "(unum 9)");
        }
    return msgs;
}

} // namespace

TEST(RuntimeTrace, WithoutTheOptionOutputAndFramesAreUnchanged)
{
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        const std::string base = std::string(TEST_DATA_DIR) + "/baseline_" + s.name;
        ScriptedRun run = PlayCapture(ScenarioMessages(s), s.args);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.cycles.size(), ScenarioMessages(s).size() + 1);
        EXPECT_TRUE(FrameLines(run) == ReadFile(base + ".frames")) << "frames differ";
        EXPECT_TRUE(run.output == ReadFile(base + ".out")) << "standard output differs";
    }
}
