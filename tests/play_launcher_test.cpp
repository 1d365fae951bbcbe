// The team launcher tools/play end to end: two real agents against the practice
// peer, stopped by SIGINT to the launcher or by `tools/play --stop`; the logs are
// read after the agents have ended. And the launcher's refusals, which start nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "play_support.h"

namespace {

const std::string kSquatLine = "\xe8\xb9\xb2\xe4\xb8\x8b \n"; // squatting

class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/play-logs-XXXXXX";
        if (mkdtemp(&pattern[0]) != nullptr)
            path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::vector<std::string> LaunchArgs(const std::string& logs, std::vector<std::string> more)
{
    std::vector<std::string> args = {"--logs=" + logs, "--build-dir=" + play::BuildDir(), "--no-build"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string Log(const TempDir& dir, int unum)
{
    return play::ReadFile(dir.path + "/PELK2013-" + std::to_string(unum) + ".log");
}

// Starts two players against the practice peer and waits until both walk.
void StartTeam(AgentProcess& launcher, const TempDir& dir)
{
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path, {"--players=2", "--practice"}), play::LauncherScript()));
    bool walking = play::WaitFor([&] {
        return Log(dir, 1).find("WALK_PERIOD(") != std::string::npos &&
               Log(dir, 2).find("WALK_PERIOD(") != std::string::npos;
    }, 60000);
    ASSERT_TRUE(walking) << launcher.Output() << launcher.ErrorOutput() << Log(dir, 1);
}

// What both ways of stopping leave behind: every player ended with 0, each log shows beam
// (in the peer's summary), squat and walk, and the practice peer has gone too.
void ExpectCleanStop(const std::string& report, const TempDir& dir)
{
    const std::regex kEnded("player ([12]) \\(pid [0-9]+\\): exited with status ([0-9]+)");
    int ended = 0;
    for (std::sregex_iterator it(report.begin(), report.end(), kEnded), end; it != end; ++it) {
        ++ended;
        EXPECT_EQ((*it)[2].str(), "0") << it->str();
    }
    EXPECT_EQ(ended, 2) << report;

    for (int unum : {1, 2}) {
        std::string log = Log(dir, unum);
        SCOPED_TRACE("player " + std::to_string(unum) + ":\n" + log.substr(0, 1500));
        EXPECT_EQ(log.find("connecting to TCP 127.0.0.1:"), 0u);
        EXPECT_NE(log.find(kSquatLine), std::string::npos);
        EXPECT_NE(log.find("Squat over Squat over"), std::string::npos);
        EXPECT_NE(log.find("ACTION_READY\n"), std::string::npos);
        // With the practice peer's full view the walk aims 0.2 m behind the ball at the centre spot.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(log, m, std::regex("WALK_PERIOD\\(([-0-9.e]+) ([-0-9.e]+) [-0-9.e]+\\)\n")));
        EXPECT_NEAR(std::stod(m[1]), -0.2, 0.05);
        EXPECT_NEAR(std::stod(m[2]), 0, 0.05);
        EXPECT_NE(log.find("closed connection to 127.0.0.1:"), std::string::npos);
    }
    std::string peerLog = play::ReadFile(dir.path + "/practice-peer.log");
    EXPECT_NE(peerLog.find("practice-peer summary: 2 agent(s)"), std::string::npos) << peerLog;
    for (const char* who : {"PELK2013 1 (left): cycles", "PELK2013 2 (left): cycles"}) {
        std::size_t p = peerLog.find(who);
        ASSERT_NE(p, std::string::npos) << peerLog;
        std::string line = peerLog.substr(p, peerLog.find('\n', p) - p);
        EXPECT_NE(line.find("beams 5,"), std::string::npos) << line;
        EXPECT_NE(line.find("ended: agent closed the connection"), std::string::npos) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/.play.pid"));
}

TEST(PlayLauncher, InterruptStopsTheWholeTeam)
{
    TempDir dir;
    AgentProcess launcher;
    StartTeam(launcher, dir);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(launcher.Interrupt());
    EXPECT_EQ(launcher.Wait(30000), 0);
    std::string out = launcher.Output();
    EXPECT_NE(out.find("play: practice requested; playing against the practice peer on 127.0.0.1:"), std::string::npos)
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("player 1: started, pid [0-9]+, log " + dir.path + "/PELK2013-1.log\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("player 2: started, pid [0-9]+, log " + dir.path + "/PELK2013-2.log\n")))
        << out;
    EXPECT_NE(out.find("practice-peer summary: 2 agent(s)"), std::string::npos) << out;
    ExpectCleanStop(out, dir);
}

TEST(PlayLauncher, StopCommandStopsTheTeamOfItsLogFolder)
{
    TempDir dir;
    AgentProcess launcher;
    StartTeam(launcher, dir);
    if (HasFatalFailure())
        return;
    // A second team on the same log folder is refused while the first runs.
    AgentProcess second;
    ASSERT_TRUE(second.Start(LaunchArgs(dir.path, {"--players=1", "--practice"}), play::LauncherScript()));
    EXPECT_EQ(second.Wait(30000), 2);
    EXPECT_NE(second.ErrorOutput().find("already running"), std::string::npos) << second.ErrorOutput();

    AgentProcess stopper;
    ASSERT_TRUE(stopper.Start({"--stop", "--logs=" + dir.path}, play::LauncherScript()));
    EXPECT_EQ(stopper.Wait(40000), 0) << stopper.ErrorOutput();
    EXPECT_EQ(launcher.Wait(30000), 0);
    ExpectCleanStop(stopper.Output(), dir);
    EXPECT_EQ(play::Count(launcher.Output(), "exited with status 0"), 2) << launcher.Output();

    // Nothing runs there any more.
    AgentProcess again;
    ASSERT_TRUE(again.Start({"--stop", "--logs=" + dir.path}, play::LauncherScript()));
    EXPECT_EQ(again.Wait(30000), 2);
    EXPECT_NE(again.ErrorOutput().find("no running team found"), std::string::npos) << again.ErrorOutput();
}

TEST(PlayLauncher, RefusesBadRequestsAndStartsNothing)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--unums=1,12"}, "uniform number '12' is not from 1 to 11"},
        {{"--unums=0,2"}, "uniform number '0' is not from 1 to 11"},
        {{"--unums=2,"}, "uniform number '' is not from 1 to 11"},
        {{"--unums=3,9,03"}, "uniform number 3 is given twice"},
        {{"--players=12"}, "--players must be a number from 1 to 11, not '12'"},
        {{"--players=2", "--unums=1"}, "give either --players or --unums, not both"},
        {{"--port=70000"}, "--port must be a number from 1 to 65535"},
        {{"--host=localhost"}, "--host needs a dotted IPv4 address"},
        {{"--teamname=a b"}, "--teamname must be letters, digits, _ or -"},
        {{"--practice", "--port=3100"}, "--practice plays on a free loopback port"},
    };
    for (const auto& k : cases) {
        AgentProcess launcher;
        ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path + "/logs", k.args), play::LauncherScript()));
        EXPECT_EQ(launcher.Wait(30000), 2) << k.message;
        EXPECT_NE(launcher.ErrorOutput().find("play: " + k.message), std::string::npos)
            << k.message << "\n" << launcher.ErrorOutput();
        EXPECT_EQ(launcher.Output(), "") << k.message;
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/logs")) << k.message;
    }
    // A log folder that cannot be made: a plain file stands in its way.
    std::ofstream(dir.path + "/file") << "not a folder\n";
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path + "/file/logs", {"--practice"}), play::LauncherScript()));
    EXPECT_EQ(launcher.Wait(30000), 2);
    EXPECT_NE(launcher.ErrorOutput().find("cannot write to the log folder"), std::string::npos) << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Output(), "");
}

} // namespace
