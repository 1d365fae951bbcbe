/*
 * Turns the command line into settings and prepares the motion tables before the agent runs.
 * ApplyOptions walks the arguments from left to right and writes each value straight into
 * connection, wm, tracer, SenseParse or the two globals defined here. ReadOptions wraps it and
 * ends the process where the program must not go on: after the help text, after a motion file that
 * does not load, and after a dump. The motion file is loaded before the dump, so the dump shows
 * the tables with the file already applied.
 */
#include "options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include "connection.h"
#include "motionfile.h"
#include "msgparse.h"
#include "trace.h"
#include "worldmodel.h"

using namespace std;

// The range is tested before the cast because converting a double outside the int range is
// undefined in C++. For example 3100.9 gives 3100, -2.7 gives -2 and 1e12 gives the largest int.
int OptionToInt(double dValue)
{
    // NaN compares false with everything, so it would slip through both range tests below and
    // reach the cast.
    if (std::isnan(dValue))
        return 0;
    if (dValue >= static_cast<double>(numeric_limits<int>::max()))
        return numeric_limits<int>::max();
    if (dValue <= static_cast<double>(numeric_limits<int>::min()))
        return numeric_limits<int>::min();
    return static_cast<int>(dValue);
}

void PrintHelp()
{
    cout << "\noptions:" << "\n"
         << " --help      prints this message." << "\n"
         << " --host=IP   set IP of the server, default: 127.0.0.1" << "\n"
         << " --port=XXX  set the port to connect, default: 3100" << "\n"
         << " --goalier" << "\n"
         << " --teamname=XXX  set the teamname, default: ZOLV-Engine" << "\n"
         << " --unum=0~11     set the num of player, default: 0" << "\n"
         << " --beam=a,b,c    set the init position of player" << "\n"
         << " --kick" << "\n"
         << " --walk" << "\n"
         << " --smallwalk" << "\n"
         << " --turnleft" << "\n"
         << " --turnright" << "\n"
         << " --demo" << "\n"
         << " --standup" << "\n"
         << " --trace=FILE    write one JSON line per cycle to FILE" << "\n"
         << " --kick-style=steady  kick with the kick that ends standing" << "\n"
         << " --type=0~4      ask for the robot of this type, default: the standard robot" << "\n"
         << " --sync          end every joint command with (syn), for a server in sync mode" << "\n"
         << " --style=match   the play profile: attack the opponent's goal, steady kick, head tilted down" << "\n"
         << " --gait=fast     walk with the tuned fast walk, which holds its heading" << "\n"
         << " --motions=FILE  play the motion tables of FILE in place of the built-in ones of the same names" << "\n"
         << " --dump-motions  write the motion tables in the motion file format and exit" << "\n"
         << "\n";
}

namespace {

// The test modes selected by a whole argument.
struct TestModeOption {
    const char* sName;
    CMD_TYPE type;
};

// These names are compared whole, and only after the prefix tests in ApplyOptions have failed. A
// new name that begins with one of those prefixes, such as "--type", would never get here.
const TestModeOption kTestModes[] = {
    {"--kick", CMD_KICK},         {"--walk", CMD_WALK},         {"--smallwalk", CMD_SMALLWALK},
    {"--turnleft", CMD_TURNLEFT}, {"--turnright", CMD_TURNRIGHT}, {"--demo", CMD_DEMO},
    {"--standup", CMD_STANDUP},   {"--goalier", CMD_GOALIER},
};

bool HasPrefix(const char* arg, const char* prefix)
{
    return strncmp(arg, prefix, strlen(prefix)) == 0;
}

// A value option with one of two values, "--name=first" or "--name=second"
// (n: the length of "--name="): whether the value is the first; false when
// it is neither (or missing), which prints the help text like a value that
// is too short.
bool EitherValue(const char* arg, size_t n, const char* first, const char* second, bool& bFirst)
{
    // The length test comes first because arg + n is only a readable text when the argument is
    // longer than "--name=".
    if (strlen(arg) <= n)
        return false;
    const char* value = arg + n;
    if (strcmp(value, first) != 0 && strcmp(value, second) != 0)
        return false;
    // Written only once the value is known to be one of the two, so a rejected value leaves the
    // setting as it was.
    bFirst = strcmp(value, first) == 0;
    return true;
}

// Reuses the message parser's number reader, which wants each number to follow a blank and to end
// before a blank or ')'. "--beam=-3,1,0" therefore becomes "( -3 1 0)".
void SetBeamOption(const char* value)
{
    string text = value;
    for (char& c : text)
        if (c == ',')
            c = ' ';
    text = "( " + text + ")";
    // Index 1 is the blank after the parenthesis, so the first number has the leading blank the
    // reader looks for.
    int iStart = 1;
    int iEnd = 0;
    Polar p = SenseParse.GetPolar(text, iStart, iEnd);
    wm.SetBeamPos(p.Px, p.Py, p.Pz);
}

} // namespace

// Settings take effect as they are read, so those to the left of a rejected argument stay stored
// when this returns false, and a later argument can replace an earlier one.
bool ApplyOptions(int argc, char** argv)
{
    if (argc <= 1)
        return true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0) {
            PrintHelp();
            return false;
        }
        const size_t len = strlen(arg);
        if (HasPrefix(arg, "--host")) {
            // "--host=" has 7 characters, so a length of 7 or less leaves no value. The other
            // limits below follow the length of their own option in the same way.
            if (len <= 7) {
                PrintHelp();
                return false;
            }
            connection.SetHostIP(arg + 7);
        } else if (HasPrefix(arg, "--port")) {
            if (len <= 7) {
                PrintHelp();
                return false;
            }
            connection.SetHostPort(OptionToInt(MsgParse::StringToFloat(string(arg + 7))));
        } else if (HasPrefix(arg, "--teamname")) {
            if (len <= 11) {
                PrintHelp();
                return false;
            }
            wm.SetTeamName(string(arg + 11));
        } else if (HasPrefix(arg, "--unum")) {
            if (len <= 7) {
                PrintHelp();
                return false;
            }
            wm.SetCmdUnum(OptionToInt(MsgParse::StringToFloat(string(arg + 7))));
        } else if (HasPrefix(arg, "--beam")) {
            // "--beam=" has 7 characters and the shortest three values, "0,0,0", have 5, so a
            // usable argument has at least 12.
            if (len <= 11) {
                PrintHelp();
                return false;
            }
            SetBeamOption(arg + 7);
        } else if (HasPrefix(arg, "--trace")) {
            if (len <= 8) {
                PrintHelp();
                return false;
            }
            tracer.SetPath(arg + 8);
        } else if (HasPrefix(arg, "--kick-style")) {
            if (!EitherValue(arg, 13, "steady", "seed", wm.m_bSteadyKick)) {
                PrintHelp();
                return false;
            }
        } else if (HasPrefix(arg, "--type")) {
            // One digit from 0 to 4; anything else prints the help text.
            const char* value = arg + 7;
            // A length of 8 is "--type=" plus one character. It is tested first, so value[0] is
            // read only when it exists.
            if (len != 8 || value[0] < '0' || value[0] > '4') {
                PrintHelp();
                return false;
            }
            wm.m_iRobotType = value[0] - '0';
            // Assigned in both directions, so a later "--type=2" turns the toe joints off again
            // after "--type=4".
            SenseParse.m_bToes = wm.m_iRobotType == 4;
        } else if (HasPrefix(arg, "--style")) {
            // "match" (the play profile, which kicks the steady kick) or "seed".
            if (!EitherValue(arg, 8, "match", "seed", wm.m_bMatchStyle)) {
                PrintHelp();
                return false;
            }
            // Order matters here: "--style=match --kick-style=seed" ends with the seed kick, while
            // the reverse order ends with the steady one. "--style=seed" leaves the kick setting
            // alone.
            if (wm.m_bMatchStyle)
                wm.m_bSteadyKick = true;
        } else if (HasPrefix(arg, "--gait")) {
            if (!EitherValue(arg, 7, "fast", "standard", wm.m_bFastGait)) {
                PrintHelp();
                return false;
            }
        } else if (HasPrefix(arg, "--motions")) {
            if (len <= 10) {
                PrintHelp();
                return false;
            }
            // Only the name is kept; LoadMotionsOfOptions reads the file after the whole command
            // line has been accepted.
            gMotionFile = arg + 10;
        } else if (strcmp(arg, "--dump-motions") == 0) {
            gDumpMotions = true;
        } else if (strcmp(arg, "--sync") == 0) {
            wm.m_bSync = true;
        } else {
            for (const TestModeOption& mode : kTestModes) {
                if (strcmp(arg, mode.sName) == 0) {
                    wm.SetCmdType(mode.type);
                    break;
                }
            }
            // Anything else is ignored without a message.
        }
    }
    return true;
}

std::string gMotionFile;
bool gDumpMotions = false;

bool LoadMotionsOfOptions()
{
    // No motion file is the normal case and counts as success, with the built-in tables left in
    // place.
    if (gMotionFile.empty())
        return true;
    std::string sError;
    if (LoadMotionFile(gMotionFile, EditableMotions(), sError))
        return true;
    cerr << sError << "\n";
    return false;
}

void ReadOptions(int argc, char** argv)
{
    if (!ApplyOptions(argc, argv))
        exit(0);
    // A motion file that does not load ends the run before anything is played.
    if (!LoadMotionsOfOptions()) {
        cout.flush();
        exit(1);
    }
    if (gDumpMotions) {
        WriteMotionFile(cout, EditableMotions());
        cout.flush();
        exit(0);
    }
}

// Setting a volatile sig_atomic_t is among the few things a signal handler may portably do, so the
// handler leaves all other work to the loop that reads the flag.
void handler(int sig)
{
    if (sig == SIGINT)
        gLoop = 0;
}
