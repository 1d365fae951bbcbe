// The command line: every rule of ReadOptions, driven in-process through
// ApplyOptions, and the process-ending paths through the agent binary.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "connection.h"
#include "msgparse.h"
#include "options.h"
#include "testpeer.h"
#include "trace.h"
#include "worldmodel.h"

namespace {

// Runs the option scan on argument lists and compares the resulting globals with expected
// settings. Each case pairs its arguments with a Settings value that starts from the defaults;
// Check resets the globals, applies the arguments and compares all fields, so an option that
// disturbs another setting fails too. A false result means that the help text was printed and the
// scan stopped, with earlier options still in force. Separate tests cover number conversion and
// the interrupt handler, and two start the agent as its own process to check exit status and
// output.
const char* const kHelpText =
    "\n"
    "options:\n"
    " --help      prints this message.\n"
    " --host=IP   set IP of the server, default: 127.0.0.1\n"
    " --port=XXX  set the port to connect, default: 3100\n"
    " --goalier\n"
    " --teamname=XXX  set the teamname, default: ZOLV-Engine\n"
    " --unum=0~11     set the num of player, default: 0\n"
    " --beam=a,b,c    set the init position of player\n"
    " --kick\n"
    " --walk\n"
    " --smallwalk\n"
    " --turnleft\n"
    " --turnright\n"
    " --demo\n"
    " --standup\n"
    " --trace=FILE    write one JSON line per cycle to FILE\n"
    " --kick-style=steady  kick with the kick that ends standing\n"
    " --type=0~4      ask for the robot of this type, default: the standard robot\n"
    " --sync          end every joint command with (syn), for a server in sync mode\n"
    " --style=match   the play profile: attack the opponent's goal, steady kick, head tilted down\n"
    " --gait=fast     walk with the tuned fast walk, which holds its heading\n"
    " --motions=FILE  play the motion tables of FILE in place of the built-in ones of the same names\n"
    " --dump-motions  write the motion tables in the motion file format and exit\n"
    "\n";

// Expected state after the scan. The initial values must agree with what OptionsTest::Reset leaves
// behind, because a case names only its differences. A new option needs a field here, a comparison
// in Check and, if it writes a global that Reset does not yet cover, a line there.
struct Settings {
    std::string host = "127.0.0.1";
    int port = 3100;
    std::string team = "PELK2013";
    int unum = 0;
    double bx = -1, by = -0.5, bz = 180;
    CMD_TYPE type = CMD_NONE;
    std::string trace; // the trace file; empty: none
    bool steady = false;
    // The standard scene needs a value of its own because 0 is a robot type that can be asked for
    // with --type=0.
    int robotType = -1; // -1: the standard scene
    bool sync = false;
    bool match = false;
    bool fastGait = false;
    std::string motions; // --motions=FILE
    bool dump = false;   // --dump-motions
    // Also the expected result of ApplyOptions; Check picks the expected output by it, either
    // nothing or the whole help text.
    bool goesOn = true; // false: the help text was printed
};

// The arguments leave out the program name, which Apply puts in front.
struct OptionCase {
    std::vector<std::string> args;
    Settings expect;
};

// Takes a plain function pointer, so the lambdas in the tables must not capture anything. A case
// that sets only unum to 7 still expects the default host, port, team and all the other fields.
Settings With(void (*edit)(Settings&))
{
    Settings s;
    edit(s);
    return s;
}

// Resets the globals the options write and captures standard output.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        m_old = std::cout.rdbuf(m_out.rdbuf());
    }
    // Runs before each test and again before each case in Check, so the rows of a table do not see
    // each other's settings. The world model and the parser are replaced as whole objects, while
    // the connection only gets its host and port set back.
    static void Reset()
    {
        wm = WorldModel();
        SenseParse = MsgParse();
        connection.SetHostIP("127.0.0.1");
        connection.SetHostPort(3100);
        tracer.SetPath("");
        gMotionFile.clear();
        gDumpMotions = false;
    }
    // std::cout must let go of m_out before the fixture destroys it. Clearing the trace path keeps
    // a file name from a case such as --trace=run.trace from reaching later tests in the same
    // process.
    void TearDown() override
    {
        std::cout.rdbuf(m_old);
        tracer.SetPath("");
    }

    bool Apply(const std::vector<std::string>& args)
    {
        // Builds an argument list as main would get it. For {"--kick"} the count is 2 and argv has
        // three entries, the last one null and not counted. The pointers are taken only after
        // store is complete, since growing the vector could move the strings, and they are valid
        // only until this method returns.
        std::vector<std::string> store = {"agent"};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : store)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        return ApplyOptions(static_cast<int>(store.size()), argv.data());
    }

    // Compares the complete state and not just the option under test. The label joins the
    // arguments, so a failure in a long table names its case.
    void Check(const OptionCase& c)
    {
        Reset();
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        // Drops the output of the case before, so that the comparison below sees only this scan.
        m_out.str("");
        bool goesOn = Apply(c.args);
        EXPECT_EQ(goesOn, c.expect.goesOn) << label;
        // A scan that goes on must print nothing at all, which is how the tables check that
        // unknown arguments are ignored silently.
        EXPECT_EQ(m_out.str(), c.expect.goesOn ? "" : kHelpText) << label;
        EXPECT_EQ(std::string(connection.GetHostIP()), c.expect.host) << label;
        EXPECT_EQ(connection.GetHostPort(), c.expect.port) << label;
        EXPECT_EQ(wm.GetTeamName(), c.expect.team) << label;
        // The team name lives in two globals, the world model and the message parser, and the
        // option has to set both.
        EXPECT_EQ(SenseParse.m_sTeamName, c.expect.team) << label;
        EXPECT_EQ(wm.GetCmdUnum(), c.expect.unum) << label;
        Vector b = wm.GetBeamPos();
        EXPECT_DOUBLE_EQ(b.Vx, c.expect.bx) << label;
        EXPECT_DOUBLE_EQ(b.Vy, c.expect.by) << label;
        EXPECT_DOUBLE_EQ(b.Vz, c.expect.bz) << label;
        EXPECT_EQ(wm.GetCmdType(), c.expect.type) << label;
        EXPECT_EQ(tracer.Path(), c.expect.trace) << label;
        EXPECT_EQ(wm.m_bSteadyKick, c.expect.steady) << label;
        EXPECT_EQ(wm.m_iRobotType, c.expect.robotType) << label;
        // The flag must be true for type 4 and false for the others, so --type=4 followed by
        // --type=2 has to clear it again.
        EXPECT_EQ(SenseParse.m_bToes, c.expect.robotType == 4) << label;
        EXPECT_EQ(wm.m_bSync, c.expect.sync) << label;
        EXPECT_EQ(wm.m_bMatchStyle, c.expect.match) << label;
        EXPECT_EQ(wm.m_bFastGait, c.expect.fastGait) << label;
        EXPECT_EQ(gMotionFile, c.expect.motions) << label;
        EXPECT_EQ(gDumpMotions, c.expect.dump) << label;
    }

    std::stringstream m_out;
    std::streambuf* m_old = nullptr;
};

} // namespace

TEST_F(OptionsTest, ValueOptions)
{
    // Numbers are read leniently. --port=abc gives 5451, as if each letter were a digit worth its
    // character code minus that of 0: 49*100 + 50*10 + 51. Fractions are cut toward zero, so -7.9
    // becomes -7, and values beyond int end at its limits. In --beam=1,x,3 the x yields no number,
    // so 3 moves up to the second place and the third becomes 0; a fourth number is ignored.
    const std::vector<OptionCase> cases = {
        {{}, Settings()},
        {{"--host=10.1.2.3"}, With([](Settings& s) { s.host = "10.1.2.3"; })},
        // Anything may follow the prefix; the value starts at the 8th character.
        {{"--hostname=10.0.0.5"}, With([](Settings& s) { s.host = "ame=10.0.0.5"; })},
        {{"--host:x"}, With([](Settings& s) { s.host = "x"; })},
        {{"--port=3100.9"}, With([](Settings& s) { s.port = 3100; })},
        {{"--port=3200"}, With([](Settings& s) { s.port = 3200; })},
        {{"--port=-7.9"}, With([](Settings& s) { s.port = -7; })},
        {{"--port=abc"}, With([](Settings& s) { s.port = 5451; })},
        {{"--port=99999999999"}, With([](Settings& s) { s.port = INT_MAX; })},
        {{"--port=-99999999999"}, With([](Settings& s) { s.port = INT_MIN; })},
        {{"--teamname=Blue"}, With([](Settings& s) { s.team = "Blue"; })},
        {{"--teamname=B"}, With([](Settings& s) { s.team = "B"; })},
        {{"--teamnameXRed"}, With([](Settings& s) { s.team = "Red"; })},
        {{"--unum=7"}, With([](Settings& s) { s.unum = 7; })},
        {{"--unum=-2"}, With([](Settings& s) { s.unum = -2; })},
        {{"--unum=9.99"}, With([](Settings& s) { s.unum = 9; })},
        {{"--beam=1,2,3"}, With([](Settings& s) { s.bx = 1; s.by = 2; s.bz = 3; })},
        {{"--beam=1,x,3"}, With([](Settings& s) { s.bx = 1; s.by = 3; s.bz = 0; })},
        {{"--beam=-3.5,1.25,90"}, With([](Settings& s) { s.bx = -3.5; s.by = 1.25; s.bz = 90; })},
        {{"--beam=1,2,3,4"}, With([](Settings& s) { s.bx = 1; s.by = 2; s.bz = 3; })},
        {{"--beam=abcdefg"}, With([](Settings& s) { s.bx = 0; s.by = 0; s.bz = 0; })},
        {{"--trace=run.trace"}, With([](Settings& s) { s.trace = "run.trace"; })},
        {{"--trace=/tmp/a b"}, With([](Settings& s) { s.trace = "/tmp/a b"; })},
        {{"--trace=x"}, With([](Settings& s) { s.trace = "x"; })},
        {{"--tracefile=t"}, With([](Settings& s) { s.trace = "ile=t"; })},
        {{"--trace=a", "--trace=b"}, With([](Settings& s) { s.trace = "b"; })},
        // Later options override earlier ones.
        {{"--unum=3", "--unum=5"}, With([](Settings& s) { s.unum = 5; })},
        {{"--host=1.1.1.1", "--host=2.2.2.2"}, With([](Settings& s) { s.host = "2.2.2.2"; })},
        {{"--host=10.0.0.1", "--port=3200", "--teamname=Blue", "--unum=7", "--beam=1,2,3"},
         With([](Settings& s) {
             // Five options in one list: none ends the scan, and each leaves the settings of the
             // others alone.
             s.host = "10.0.0.1"; s.port = 3200; s.team = "Blue"; s.unum = 7;
             s.bx = 1; s.by = 2; s.bz = 3;
         })},
        {{"--kick-style=steady"}, With([](Settings& s) { s.steady = true; })},
        {{"--kick-style=seed"}, Settings()},
        {{"--kick-style=steady", "--kick-style=seed"}, Settings()},
        // Like the other value options, one character after the prefix is skipped.
        {{"--kick-style:steady"}, With([](Settings& s) { s.steady = true; })},
        {{"--kick-style=steady", "--kick"}, With([](Settings& s) { s.steady = true; s.type = CMD_KICK; })},
        {{"--type=0"}, With([](Settings& s) { s.robotType = 0; })},
        {{"--type=4"}, With([](Settings& s) { s.robotType = 4; })},
        {{"--type=4", "--type=2"}, With([](Settings& s) { s.robotType = 2; })},
        {{"--type:3"}, With([](Settings& s) { s.robotType = 3; })},
        {{"--sync"}, With([](Settings& s) { s.sync = true; })},
        {{"--sync", "--type=1", "--kick-style=steady"},
         With([](Settings& s) { s.sync = true; s.robotType = 1; s.steady = true; })},
        // The play profile kicks the steady kick; "seed" leaves the kick as it is.
        {{"--style=match"}, With([](Settings& s) { s.match = true; s.steady = true; })},
        {{"--style=seed"}, Settings()},
        {{"--kick-style=steady", "--style=seed"}, With([](Settings& s) { s.steady = true; })},
        {{"--style=match", "--kick-style=seed"}, With([](Settings& s) { s.match = true; })},
        {{"--gait=fast"}, With([](Settings& s) { s.fastGait = true; })},
        {{"--gait=fast", "--gait=standard"}, Settings()},
        // The motion file is read once the options are; the dump is a whole argument.
        {{"--motions=tuned.motions"}, With([](Settings& s) { s.motions = "tuned.motions"; })},
        {{"--motions=a", "--motions=b b"}, With([](Settings& s) { s.motions = "b b"; })},
        {{"--dump-motions"}, With([](Settings& s) { s.dump = true; })},
        {{"--dump-motions=1"}, Settings()},
        // Unknown arguments are ignored silently (a flag must match whole).
        {{"--verbose", "x", "", "--help=1", "--kicks", "-kick", "--syncs", "--sync=1"}, Settings()},
    };
    // Within a case the order of the arguments counts. --style=match turns on both the profile and
    // the steady kick, and a later --kick-style=seed takes back only the kick, so match stays true
    // and steady ends false.
    for (const OptionCase& c : cases)
        Check(c);
}

TEST_F(OptionsTest, TestModes)
{
    struct Mode {
        const char* arg;
        CMD_TYPE type;
    };
    const Mode modes[] = {
        {"--kick", CMD_KICK},         {"--walk", CMD_WALK},           {"--standup", CMD_STANDUP},
        {"--turnleft", CMD_TURNLEFT}, {"--turnright", CMD_TURNRIGHT}, {"--demo", CMD_DEMO},
        {"--goalier", CMD_GOALIER},   {"--smallwalk", CMD_SMALLWALK},
    };
    for (const Mode& m : modes) {
        // A fresh copy for each flag, so only the command type may differ from the defaults.
        Settings s;
        s.type = m.type;
        Check({{m.arg}, s});
    }
    Settings kick;
    kick.type = CMD_KICK;
    // There is one command type, so the last flag wins: --walk then --kick ends as CMD_KICK. The
    // next check shows that an unknown argument afterwards does not clear it.
    Check({{"--walk", "--kick"}, kick});
    Check({{"--kick", "--verbose"}, kick});
}

TEST_F(OptionsTest, HelpPathsStopTheScan)
{
    // Each list ends the scan at its first bad argument. In --port=3200 --beam=1 --unum=4 the port
    // stays 3200 and the number stays 0, because --unum is not reached. --hostX has the skipped
    // character but no value after it, and --beam=1,2, is one character shorter than the shortest
    // accepted form, 1,2,3. Words are compared with their case, so Steady and Match are refused.
    const std::vector<OptionCase> cases = {
        {{"--help"}, With([](Settings& s) { s.goesOn = false; })},
        // Options before "--help" are applied, those after it are not read.
        {{"--unum=3", "--help", "--unum=5", "--kick"},
         With([](Settings& s) { s.unum = 3; s.goesOn = false; })},
        // Value options that are too short.
        {{"--host="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--host"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--hostX"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--port="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--unum="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--teamname="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--teamname"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--beam=1,2"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--trace="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--trace"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--beam=1,2,"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--port=3200", "--beam=1", "--unum=4"},
         With([](Settings& s) { s.port = 3200; s.goesOn = false; })},
        {{"--kick", "--unum="}, With([](Settings& s) { s.type = CMD_KICK; s.goesOn = false; })},
        // A kick style that is missing or unknown.
        {{"--kick-style="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--kick-style"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--kick-style=fast", "--unum=4"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--kick-style=steady", "--kick-style=Steady"}, With([](Settings& s) { s.steady = true; s.goesOn = false; })},
        // A robot type that is missing or not one digit from 0 to 4 ("--types=" reads "s=").
        {{"--type="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--style="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--motions="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--style=Match"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--gait="}, With([](Settings& s) { s.goesOn = false; })},
        {{"--gait=slow"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--styles=match"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--type"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--type=5"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--type=-1"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--type=12"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--type=x"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--types=1"}, With([](Settings& s) { s.goesOn = false; })},
        {{"--sync", "--type=2", "--type=9", "--unum=3"},
         With([](Settings& s) { s.sync = true; s.robotType = 2; s.goesOn = false; })},
    };
    for (const OptionCase& c : cases)
        Check(c);
}

TEST_F(OptionsTest, HelpTextIsExact)
{
    // Called directly, so a wrong help text shows up here apart from any fault in the scan.
    PrintHelp();
    EXPECT_EQ(m_out.str(), kHelpText);
}

TEST(RuntimeOptionToInt, TruncatesAndSaturates)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int out;
    };
    // Converting a double outside the range of int is undefined in C++, so the limits have to be
    // tested before the cast. 2147483647.5 still truncates to INT_MAX, while 2147483648.0 is
    // already one too large and is held there. NaN compares false with both limits and needs its
    // own result, 0.
    const Case cases[] = {
        {3100.9, 3100},
        {-2.7, -2},
        {0.0, 0},
        {2147483647.0, INT_MAX},
        {2147483647.5, INT_MAX},
        {2147483648.0, INT_MAX},
        {1e300, INT_MAX},
        {inf, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483648.9, INT_MIN},
        {-1e300, INT_MIN},
        {-inf, INT_MIN},
        {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionToInt(c.in), c.out) << c.in;
}

TEST(RuntimeHandler, ClearsLoopOnInterruptOnly)
{
    gLoop = 1;
    // The handler is called as an ordinary function, so no signal is raised and the test process
    // runs on.
    handler(SIGTERM);
    EXPECT_EQ(gLoop, 1);
    handler(SIGINT);
    EXPECT_EQ(gLoop, 0);
    // The loop flag is a global shared with the other tests of this binary, so it must not stay at
    // 0.
    gLoop = 1;
}

// --- the agent binary: help paths and a server that cannot be reached

TEST(RuntimeOptionsProcess, HelpEndsWithStatusZero)
{
    struct Case {
        std::vector<std::string> args;
        std::string closing;
    };
    const std::vector<Case> cases = {
        {{"--help"}, "closed connection to 127.0.0.1:3100\n"},
        {{"--port=3200", "--host=10.0.0.9", "--host=", "--port=4000"},
         "closed connection to 10.0.0.9:3200\n"},
        {{"--beam=1,2"}, "closed connection to 127.0.0.1:3100\n"},
    };
    for (const Case& c : cases) {
        AgentProcess agent;
        ASSERT_TRUE(agent.Start(c.args));
        EXPECT_EQ(agent.Wait(20000), 0);
        EXPECT_EQ(agent.Output(), std::string(kHelpText) + c.closing);
        EXPECT_EQ(agent.ErrorOutput(), "");
    }
}

TEST(RuntimeOptionsProcess, UnreachableServerEndsWithStatusOne)
{
    // A bound socket that does not listen: connecting to it is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof(addr);
    // The port field is zero, so the kernel picks a free port and getsockname reads it back. The
    // socket stays open until the agent has ended, which keeps any other program from listening
    // there meanwhile.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen), 0);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    AgentProcess agent;
    ASSERT_TRUE(agent.Start({"--port=" + std::to_string(ntohs(addr.sin_port))}));
    EXPECT_EQ(agent.Wait(20000), 1);
    // Only the port is passed, so the address is the default one. The text also fixes the order:
    // the attempt, the failure, the refusal and last the line written as the connection closes.
    EXPECT_EQ(agent.Output(), "connecting to TCP " + where + "\nconnection failed\nconnecting refused \n" +
                                  "closed connection to " + where + "\n");
    EXPECT_EQ(agent.ErrorOutput(), "");
    close(fd);
}
