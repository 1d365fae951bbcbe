// The team launcher tools/play end to end: two real agents against the practice
// peer, stopped by SIGINT to the launcher or by `tools/play --stop`; the logs are
// read after the agents have ended. And the launcher's refusals, which start nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "play_support.h"

namespace {

// The escapes keep the searched bytes the same whatever encoding the compiler assumes for the
// source. The blank and the line end belong to the match, so the text must close its log line.
const std::string kSquatLine = "\xe8\xb9\xb2\xe4\xb8\x8b \n"; // squatting

// Owns one fresh log folder per test and removes it with all its contents at the end. In the tests
// it is declared before the AgentProcess objects, so it is destroyed after them and the folder
// outlives their handling of the processes. An empty path means the folder could not be made, so
// tests check for that before they build any file name from it.
class TempDir {
public:
    TempDir()
    {
        // An unset TMPDIR and one set to the empty string both fall back to /tmp.
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/play-logs-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. The path is stored only on success, which leaves it empty after a failure.
        if (mkdtemp(&pattern[0]) != nullptr)
            path = pattern;
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Puts the options common to these launches first and appends the test's own after them in the
// given order. The result goes to AgentProcess::Start together with play::LauncherScript().
std::vector<std::string> LaunchArgs(const std::string& logs, std::vector<std::string> more)
{
    std::vector<std::string> args = {"--logs=" + logs, "--build-dir=" + play::BuildDir(), "--no-build"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Reads the log anew on each call, so polling it shows what the player has written since. The team
// name is fixed here; logs of another team are read by building the path by hand.
std::string Log(const TempDir& dir, int unum)
{
    return play::ReadFile(dir.path + "/PELK2013-" + std::to_string(unum) + ".log");
}

// Player pids of the launcher's "player ...: started, pid N" lines, by label.
std::map<std::string, int> StartedPids(const std::string& out)
{
    // The label may contain a blank, so "player 1: started" gives the key "1" and "player Red 7:
    // started" gives "Red 7". The comma after the pid is required: output read while a line is
    // still arriving, such as "pid 12" of "pid 1234,", does not match yet instead of giving a
    // wrong pid.
    static const std::regex kStarted("player ([A-Za-z0-9 ]+): started, pid ([0-9]+),");
    std::map<std::string, int> pids;
    for (std::sregex_iterator it(out.begin(), out.end(), kStarted), end; it != end; ++it)
        pids[(*it)[1].str()] = std::atoi((*it)[2].str().c_str());
    return pids;
}

// Start time of a process in seconds since boot; -1 when it has gone.
double StartSeconds(int pid)
{
    std::string stat = play::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The second field of the stat line is the program name in parentheses, and that name may
    // itself contain blanks or parentheses. Only the last ")" marks its end reliably.
    std::size_t p = stat.rfind(')');
    if (p == std::string::npos)
        return -1;
    // Skipping the ")" and the blank after it makes the first word read field 3, the process
    // state. The loop counts from 3 to 22 to keep that numbering and has no body, because only the
    // last word read is wanted: field 22, the start time.
    std::istringstream in(stat.substr(p + 2));
    std::string field;
    for (int i = 3; i <= 22 && in >> field; ++i) {
    }
    // The start time is counted in clock ticks. With 100 ticks per second, 12345 gives 123.45
    // seconds.
    return std::atof(field.c_str()) / double(sysconf(_SC_CLK_TCK));
}

// Processes whose standard output is a file in dir: the players and the practice peer of a launcher.
std::vector<std::string> ProcessesWritingTo(const std::string& dir)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code ignored;
        // Entries of /proc that are not processes have no fd/1, and links of other users'
        // processes may not be readable. Both set the error code and are passed over, as is a
        // process that ends during the scan.
        std::filesystem::path out = std::filesystem::read_symlink(e.path() / "fd" / "1", ignored);
        // The slash is part of the comparison, so a folder whose name merely begins with dir's
        // name does not count. Each hit is kept as pid and file name, which helps when a leftover
        // has to be traced.
        if (!ignored && out.string().compare(0, dir.size() + 1, dir + "/") == 0)
            found.push_back(e.path().filename().string() + " " + out.string());
    }
    return found;
}

// Starts two players against the practice peer and waits until both walk.
void StartTeam(AgentProcess& launcher, const TempDir& dir)
{
    // A failed ASSERT returns from this helper only, not from the test that called it. Callers
    // therefore check HasFatalFailure() before they go on.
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
    // The report is the output of whichever command did the stopping: the launcher itself after an
    // interrupt, or the separate --stop command. Both must print the same exit lines, one for each
    // of the two players.
    const std::regex kEnded("player ([12]) \\(pid [0-9]+\\): exited with status ([0-9]+)");
    int ended = 0;
    for (std::sregex_iterator it(report.begin(), report.end(), kEnded), end; it != end; ++it) {
        ++ended;
        EXPECT_EQ((*it)[2].str(), "0") << it->str();
    }
    EXPECT_EQ(ended, 2) << report;

    for (int unum : {1, 2}) {
        std::string log = Log(dir, unum);
        // Adds the player and the first 1500 characters of its log to any failure reported inside
        // this loop pass.
        SCOPED_TRACE("player " + std::to_string(unum) + ":\n" + log.substr(0, 1500));
        // Position 0, not merely present: the connection line must be the very first thing in the
        // log.
        EXPECT_EQ(log.find("connecting to TCP 127.0.0.1:"), 0u);
        EXPECT_NE(log.find(kSquatLine), std::string::npos);
        EXPECT_NE(log.find("Squat over Squat over"), std::string::npos);
        EXPECT_NE(log.find("ACTION_READY\n"), std::string::npos);
        // With the practice peer's full view the walk aims 0.2 m behind the ball at the centre spot.
        std::smatch m;
        // Takes the first complete WALK_PERIOD line; the line end in the pattern keeps out one
        // that was cut short. The first two numbers are captured as the target's x and y, and the
        // third only has to be there. The log is a named string because the match results point
        // into it.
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
        // Cuts out this player's line alone, so the checks below cannot be met by the other
        // player's numbers. If no line end follows, the rest of the log is taken.
        std::string line = peerLog.substr(p, peerLog.find('\n', p) - p);
        // The comma closes the number, so a count such as 50 does not pass for 5.
        EXPECT_NE(line.find("beams 5,"), std::string::npos) << line;
        EXPECT_NE(line.find("ended: agent closed the connection"), std::string::npos) << line;
    }
    // The pid file must have gone once the team has stopped; a stop that left it behind fails
    // here.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/.play.pid"));
}

// The interrupt goes to the launcher process, which has to end both players and the peer and then
// exit with 0 itself. Its output must hold the start lines, the peer's summary and the exit lines,
// which ExpectCleanStop then compares with the logs.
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
    EXPECT_TRUE(std::regex_search(out, std::regex("player 1: started, pid [0-9]+, log " + dir.path + "/PELK2013-1.log, robot type 0\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("player 2: started, pid [0-9]+, log " + dir.path + "/PELK2013-2.log, robot type 0\n")))
        << out;
    EXPECT_NE(out.find("practice-peer summary: 2 agent(s)"), std::string::npos) << out;
    ExpectCleanStop(out, dir);
}

// Four launcher processes share one log folder here: the running team, a refused second start, the
// stop command, and a second stop. The folder is what ties the stop command to its team, and its
// order after the refused start also shows that the refusal left the first team running.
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
    // The first launcher reports its players' exits too, although another process asked for the
    // stop.
    EXPECT_EQ(play::Count(launcher.Output(), "exited with status 0"), 2) << launcher.Output();

    // Nothing runs there any more.
    AgentProcess again;
    ASSERT_TRUE(again.Start({"--stop", "--logs=" + dir.path}, play::LauncherScript()));
    EXPECT_EQ(again.Wait(30000), 2);
    EXPECT_NE(again.ErrorOutput().find("no running team found"), std::string::npos) << again.ErrorOutput();
}

// Measures the spacing from the kernel's process start times rather than from when the output was
// seen, so slow polling by the test does not distort it.
TEST(PlayLauncher, StartsAreSpacedByTheStagger)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path, {"--players=3", "--practice", "--stagger=0.6"}),
                               play::LauncherScript()));
    std::map<std::string, int> pids;
    // The assignment inside the condition keeps the very map that satisfied it, so the pids used
    // below come from the same reading of the output.
    ASSERT_TRUE(play::WaitFor([&] { return (pids = StartedPids(launcher.Output())).size() == 3; }, 30000))
        << launcher.Output();
    std::vector<double> starts;
    // Read before the interrupt, because an ended process loses its /proc entry and would give -1.
    for (const char* unum : {"1", "2", "3"})
        starts.push_back(StartSeconds(pids[unum]));
    // A player interrupted before it has set up its handler would end by the signal (status 130).
    ASSERT_TRUE(play::WaitFor([&] { return Log(dir, 3).find("Start Playing....") != std::string::npos; }, 30000))
        << launcher.Output();
    EXPECT_TRUE(launcher.Interrupt());
    EXPECT_EQ(launcher.Wait(30000), 0) << launcher.Output();
    for (std::size_t i = 1; i < starts.size(); ++i) {
        // Checks the earlier start of each pair. If the later one is -1 the difference is negative
        // and the lower bound fails.
        ASSERT_GT(starts[i - 1], 0);
        // Clock ticks are 10 ms; the upper bound only catches a stagger not applied as given.
        EXPECT_GE(starts[i] - starts[i - 1], 0.58) << "player " << i + 1;
        EXPECT_LT(starts[i] - starts[i - 1], 3.0) << "player " << i + 1;
    }
    EXPECT_EQ(play::Count(launcher.Output(), "exited with status 0"), 3) << launcher.Output();
}

// Both teams have players 1 and 2, so labels and file names must carry the team name to tell them
// apart. Walking and side are read from the trace files, exits from the launcher's output.
TEST(PlayLauncher, OpponentPlaysOnTheRightAndStopsWithTheTeam)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path, {"--players=2", "--practice", "--opponent=Red", "--trace"}),
                               play::LauncherScript()));
    auto trace = [&](const std::string& team, int unum) {
        return play::ReadFile(dir.path + "/" + team + "-" + std::to_string(unum) + ".trace");
    };
    // Every player of both teams walks, and knows its side.
    bool walking = play::WaitFor([&] {
        // One player without a walk entry makes the whole condition false, so it is polled again
        // until all four have one.
        for (const char* team : {"PELK2013", "Red"})
            for (int unum : {1, 2})
                if (trace(team, unum).find("\"ms\":\"WALK_PERIOD\"") == std::string::npos)
                    return false;
        return true;
    }, 60000);
    ASSERT_TRUE(walking) << launcher.Output() << play::ReadFile(dir.path + "/practice-peer.log");
    EXPECT_TRUE(launcher.Interrupt());
    EXPECT_EQ(launcher.Wait(30000), 0);
    const std::string out = launcher.Output();
    for (const char* who : {"PELK2013 1", "PELK2013 2", "Red 1", "Red 2"}) {
        // The label has a blank where the file name has a hyphen: "Red 1" logs to Red-1.log. The
        // one-character replacement derives the second from the first.
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("player ") + who + ": started, pid [0-9]+, log " +
                                                      dir.path + "/" + std::string(who).replace(std::string(who).find(' '), 1, "-") + ".log, robot type 0\n")))
            << who << "\n" << out;
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("player ") + who + " \\(pid [0-9]+\\): exited with status 0\n")))
            << who << "\n" << out;
    }
    EXPECT_NE(out.find("play: teams PELK2013 (left) and Red (right) against 127.0.0.1:"), std::string::npos) << out;
    for (const char* side : {"PELK2013 1 (left)", "PELK2013 2 (left)", "Red 1 (right)", "Red 2 (right)"})
        EXPECT_NE(out.find(side), std::string::npos) << side << "\n" << out;
    for (int unum : {1, 2}) {
        EXPECT_NE(trace("PELK2013", unum).find("\"side\":\"L\",\"unum\":" + std::to_string(unum)), std::string::npos);
        EXPECT_NE(trace("Red", unum).find("\"side\":\"R\",\"unum\":" + std::to_string(unum)), std::string::npos);
        EXPECT_EQ(trace("Red", unum).find("\"side\":\"L\""), std::string::npos);
        EXPECT_NE(play::ReadFile(dir.path + "/Red-" + std::to_string(unum) + ".log").find(" My Num is "),
                  std::string::npos);
    }
    // The launcher has already exited here, so a process still writing into the folder would be
    // one it left behind.
    EXPECT_TRUE(ProcessesWritingTo(dir.path).empty());
}

// The stagger of 5 s opens a window in which player 1 plays and player 2 has not been started. The
// interrupt falls into that window and must cancel the remaining three starts as well as stop what
// runs.
TEST(PlayLauncher, InterruptDuringTheStaggeredStartStartsNoMoreAndLeavesNoProcess)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path, {"--players=4", "--practice", "--stagger=5"}),
                               play::LauncherScript()));
    // The first player plays; the second is due only 5 s later.
    ASSERT_TRUE(play::WaitFor([&] { return Log(dir, 1).find("Start Playing....") != std::string::npos; }, 30000))
        << launcher.Output();
    EXPECT_EQ(ProcessesWritingTo(dir.path).size(), 2u); // the player and the practice peer
    EXPECT_TRUE(launcher.Interrupt());
    EXPECT_EQ(launcher.Wait(30000), 0);
    const std::string out = launcher.Output();
    EXPECT_EQ(StartedPids(out).size(), 1u) << out;
    EXPECT_NE(out.find("play: stopped during the start; 1 of 4 players were started\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("player 1 \\(pid [0-9]+\\): exited with status 0\n"))) << out;
    EXPECT_NE(out.find("practice-peer summary: 1 agent(s)"), std::string::npos) << out;
    EXPECT_NE(Log(dir, 1).find("closed connection to 127.0.0.1:"), std::string::npos);
    // A log file for player 2 would show that its start had at least begun.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/PELK2013-2.log"));
    EXPECT_TRUE(ProcessesWritingTo(dir.path).empty());
}

// Each refusal must give exit status 2, a message on the error output and nothing on the standard
// output. The log folder named here does not exist beforehand, so its absence afterwards shows
// that the request was refused before anything was created.
TEST(PlayLauncher, RefusesBadRequestsAndStartsNothing)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some messages show how the value was read: "2," has an empty last item and is quoted as '',
    // and "3,9,03" clashes because 03 counts as 3.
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
        {{"--stagger=-1"}, "--stagger must be seconds such as 1 or 0.5, not '-1'"},
        {{"--stagger=1s"}, "--stagger must be seconds such as 1 or 0.5, not '1s'"},
        {{"--opponent="}, "--opponent must be letters, digits, _ or -, not ''"},
        {{"--opponent=PELK2013"}, "--opponent must be another name than the team's (PELK2013)"},
        {{"--teamname=Red", "--opponent=Red"}, "--opponent must be another name than the team's (Red)"},
        {{"--types=5"}, "--types needs a type from 0 to 4 or a list such as 7:2,8:2, not '5'"},
        {{"--types=7:2,8"}, "--types needs a type from 0 to 4 or a list such as 7:2,8:2, not '7:2,8'"},
        {{"--types=12:1"}, "--types: uniform number '12' is not from 1 to 11"},
        {{"--opponent-types=1"}, "--opponent-types needs --opponent"},
        {{"--opponent-args=--sync"}, "--opponent-args needs --opponent"},
        {{"--agent-args=kick"}, "--agent-args: 'kick' is not an agent option (options start with --)"},
        {{"--agent-args=--sync --unum=3"}, "--agent-args: '--unum=3' is set by the launcher"},
        {{"--agent-args=--type=2"}, "--agent-args: '--type=2' is set by the launcher (use --types or --opponent-types)"},
        {{"--opponent=Red", "--opponent-args=--trace=x"}, "--opponent-args: '--trace=x' is set by the launcher (use --trace)"},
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
    // An option the agent does not know (its help text tells), found once the agent is there.
    {
        AgentProcess launcher;
        ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path + "/logs", {"--agent-args=--kick-styl=steady"}),
                                   play::LauncherScript()));
        EXPECT_EQ(launcher.Wait(30000), 2);
        EXPECT_NE(launcher.ErrorOutput().find("play: '--kick-styl=steady' is not an option of the agent"),
                  std::string::npos) << launcher.ErrorOutput();
        EXPECT_EQ(launcher.Output(), "");
    }
    // A log folder that cannot be made: a plain file stands in its way.
    std::ofstream(dir.path + "/file") << "not a folder\n";
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path + "/file/logs", {"--practice"}), play::LauncherScript()));
    EXPECT_EQ(launcher.Wait(30000), 2);
    EXPECT_NE(launcher.ErrorOutput().find("cannot write to the log folder"), std::string::npos) << launcher.ErrorOutput();
    EXPECT_EQ(launcher.Output(), "");
}

// Robot types by uniform number (7 and 8 on type 2, 10 and 11 on type 1, the others on the
// standard robot), hand-set types for the opponent, agent options per team, and --sync for
// all: each player is started with its own, the practice peer serves them (in lock step for
// sync), and the exit report says what each team played with.
TEST(PlayLauncher, TypesAndAgentOptionsReachEachTeam)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path, {"--unums=1,7,10", "--practice", "--opponent=Red", "--sync",
                                                     "--opponent-types=7:4,1:3",
                                                     "--agent-args=--kick-style=steady",
                                                     "--opponent-args=--kick-style=seed --beam=1,1,1"}),
                               play::LauncherScript()));
    std::map<std::string, int> pids;
    // Three uniform numbers in two teams make six players.
    ASSERT_TRUE(play::WaitFor([&] { return (pids = StartedPids(launcher.Output())).size() == 6; }, 30000))
        << launcher.Output();
    // Keys are the launcher's labels, values the arguments expected after the team name and
    // number. In the opponent team 7:4 and 1:3 replace the types of those two numbers, while 10 is
    // not listed and keeps type 1. PELK2013 1 has no --type entry; the report checked further down
    // shows type 0 for it.
    const std::map<std::string, std::string> want = {
        {"PELK2013 1", "--kick-style=steady\n--sync\n"},
        {"PELK2013 7", "--kick-style=steady\n--sync\n--type=2\n"},
        {"PELK2013 10", "--kick-style=steady\n--sync\n--type=1\n"},
        {"Red 1", "--kick-style=seed\n--beam=1,1,1\n--sync\n--type=3\n"},
        {"Red 7", "--kick-style=seed\n--beam=1,1,1\n--sync\n--type=4\n"},
        {"Red 10", "--kick-style=seed\n--beam=1,1,1\n--sync\n--type=1\n"},
    };
    for (const auto& w : want) {
        // The launcher prints a player's pid once it has forked; until the fork has become
        // the agent, the command line is still the launcher's own.
        std::string cmd;
        const std::string team = w.first.substr(0, w.first.find(' '));
        // The line end after the number keeps player 1 from matching player 10.
        const std::string head = "--teamname=" + team + "\n--unum=" + w.first.substr(w.first.find(' ') + 1) + "\n";
        const bool found = play::WaitFor([&] {
            cmd = play::ReadFile("/proc/" + std::to_string(pids[w.first]) + "/cmdline");
            // The arguments in /proc cmdline are separated by NUL bytes. Turning them into line
            // ends lets one search check several whole arguments and their order.
            std::replace(cmd.begin(), cmd.end(), '\0', '\n');
            return cmd.find(head + w.second) != std::string::npos;
        }, 10000);
        EXPECT_TRUE(found) << w.first << ":\n" << cmd;
    }
    // Every player of both teams has joined before the interrupt (the opponent starts later;
    // on a loaded machine it may not have reached the peer when the first team plays).
    ASSERT_TRUE(play::WaitFor([&] {
        for (const auto& w : want)
            if (play::ReadFile(dir.path + "/" + w.first.substr(0, w.first.find(' ')) + "-"
                               + w.first.substr(w.first.find(' ') + 1) + ".log")
                    .find("Start Playing....") == std::string::npos)
                return false;
        return true;
    }, 30000));
    EXPECT_TRUE(launcher.Interrupt());
    EXPECT_EQ(launcher.Wait(30000), 0) << launcher.Output();
    const std::string out = launcher.Output();
    EXPECT_TRUE(std::regex_search(out, std::regex("player PELK2013 7: started, pid [0-9]+, log [^\n]*/PELK2013-7.log, robot type 2\n")))
        << out;
    EXPECT_NE(out.find("play: team PELK2013 played with agent options: --kick-style=steady --sync; "
                       "robot types: type 0 for 1; type 1 for 10; type 2 for 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("play: team Red played with agent options: --kick-style=seed --beam=1,1,1 --sync; "
                       "robot types: type 1 for 10; type 3 for 1; type 4 for 7\n"), std::string::npos) << out;
    const std::string peerLog = play::ReadFile(dir.path + "/practice-peer.log");
    EXPECT_NE(peerLog.find("listening on 127.0.0.1:"), std::string::npos);
    EXPECT_NE(peerLog.find("(lockstep)"), std::string::npos) << peerLog;
    for (const char* who : {"PELK2013 7 (left)", "Red 7 (right)", "Red 1 (right)"}) {
        std::size_t p = peerLog.find(std::string(who) + ": cycles");
        ASSERT_NE(p, std::string::npos) << who << "\n" << peerLog;
        std::string line = peerLog.substr(p, peerLog.find('\n', p) - p);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex("commands ([0-9]+), .*frames refused 0, robot type ([0-4]) "
                                                          "\\(nao_hetero.rsg\\), syn ([0-9]+),")))
            << line;
        // In lock step the count of syn must equal the count of commands; the two are compared as
        // text.
        EXPECT_EQ(m[1], m[3]) << line;
        EXPECT_EQ(m[2].str(), std::string(who) == "PELK2013 7 (left)" ? "2" : (std::string(who) == "Red 7 (right)" ? "4" : "3"));
    }
    EXPECT_NE(peerLog.find("PELK2013 1 (left): cycles"), std::string::npos);
    EXPECT_NE(peerLog.find("robot type 0 (nao.rsg)"), std::string::npos) << "type 0 asks for the standard scene";
}

// A player the server never names (team full, or its type refused) ends by itself; the
// launcher names it and the reason, and exits with 1.
TEST(PlayLauncher, ReportsAPlayerTheServerGaveNoPlace)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // The test itself plays the server. It listens before the launcher starts, so its port can be
    // passed on, and without --practice no practice peer takes its place.
    TestPeer server;
    AgentProcess launcher;
    ASSERT_TRUE(launcher.Start(LaunchArgs(dir.path, {"--host=127.0.0.1", "--port=" + std::to_string(server.Port()),
                                                     "--unums=8"}),
                               play::LauncherScript()));
    ASSERT_TRUE(server.Accept(30000)) << launcher.ErrorOutput();
    std::string text;
    ASSERT_TRUE(server.ReadFrame(text, 10000));
    // Player 8 has type 2 by default, so its first frame asks for the heterogeneous scene with
    // that type.
    EXPECT_EQ(text, "(scene rsg/agent/nao/nao_hetero.rsg 2)");
    // The game state part names neither a uniform number nor a team side, which is how the player
    // is left without a place.
    const std::string msg = "(time (now 1.00))(GS (sl 0) (sr 0) (t 0.00) (pm BeforeKickOff))"
                            "(GYR (n torso) (rt 0.00 0.00 0.00))(HJ (n hj1) (ax 0.00))(HJ (n hj2) (ax 0.00))";
    bool closed = false;
    // Each pass sends one message and waits for the answer; a read that fails ends the loop. The
    // first message is answered by two frames, so one more is read then to keep sending and
    // reading in step. The limit of 500 passes, with 20 ms between them, keeps a player that never
    // gives up from hanging the test.
    for (int i = 0; i < 500 && !closed; ++i) {
        server.SendFrame(msg);
        closed = !server.ReadFrame(text, 10000);
        if (!closed && i == 0)
            closed = !server.ReadFrame(text, 10000); // the init, then the command
        usleep(20000);
    }
    EXPECT_TRUE(closed);
    // The two statuses differ: the player ends with 3, and the launcher turns that into its own 1.
    EXPECT_EQ(launcher.Wait(30000), 1) << launcher.Output();
    EXPECT_TRUE(std::regex_search(launcher.Output(),
                                  std::regex("player 8 \\(pid [0-9]+\\): the server gave it no place \\(team full, or "
                                             "its robot type refused\\); exited with status 3\n")))
        << launcher.Output();
    EXPECT_NE(Log(dir, 8).find("the server gave this robot no place: team full, or its robot type refused\n"),
              std::string::npos) << Log(dir, 8);
}

} // namespace
