// The cycle trace: the real agent binary played in lock step against the test
// peer on recorded server messages (without the option, and with it, the
// standard output and every frame sent are those of a run recorded before the
// option existed), its lines checked against the world model of each cycle in
// process, and the ways opening and writing the file fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "acthandle.h"
#include "capture_messages.h"
#include "connection.h"
#include "cout_capture.h"
#include "decision.h"
#include "msgparse.h"
#include "robot.h"
#include "skill.h"
#include "testpeer.h"
#include "timer.h"
#include "trace.h"
#include "worldmodel.h"

namespace {

const int kWaitMs = 20000; // upper bound only; nothing here is timed

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened gives
// an empty string, not an error, so callers have to notice the empty text themselves.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // compare clamps the length to what s holds, so a string shorter than the prefix simply does
    // not match.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A scripted run: every message of a capture, one per cycle, each answered by
// the agent's frames up to its joint command before the next goes out.
struct ScriptedRun {
    std::vector<std::vector<std::string>> cycles; // frames sent in each cycle, the joint command last
    std::string output;                           // standard output, the peer's port written as PORT
    std::string errors;                           // standard error
    int status = -1;
};

ScriptedRun PlayCapture(const std::vector<std::string>& messages, const std::vector<std::string>& extraArgs)
{
    // Each early return below leaves status at -1, so the callers' check for status 0 also catches
    // a run that broke off half way, whatever frames it had gathered by then.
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
    // The scene message takes entry 0 before a server message has gone out, so the answer to
    // messages[i] is found in cycles[i + 1].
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
            // Beam, init and say frames may come before the joint command, so reading goes on past
            // them. The first frame of another kind is taken as the joint command and ends the
            // cycle; reading further would wait for a frame the agent sends only after the next
            // message.
            if (!StartsWith(frame, "(beam ") && !StartsWith(frame, "(init ") && !StartsWith(frame, "(say "))
                break;
        }
        run.cycles.push_back(frames);
    }
    // Closing the peer's end is what makes the agent finish. Only after Wait are its exit status
    // and collected output read.
    peer.CloseClient();
    run.status = agent.Wait(kWaitMs);
    run.errors = agent.ErrorOutput();
    // The peer's port can differ from run to run, so it is replaced by a fixed word before the
    // output is compared with a recorded one. The dots are escaped because the pattern is a
    // regular expression.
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
            // Only the first match in a message is rewritten, and messages without the number stay
            // as they are. Old and new text are both 8 characters long, so the message keeps its
            // length.
            std::size_t p = m.find("(unum 3)");
            if (p != std::string::npos)
                m.replace(p, 8, "(unum 9)");
        }
    return msgs;
}


// One value of a trace line: the lines hold no arrays or nested objects.
struct JsonValue {
    // A new value is null with number 0. Looking up a missing key with [] in a map of these
    // therefore also yields null, which is why TraceFields checks the key list before tests rely
    // on a null.
    enum Kind { NUMBER, STRING, BOOL, NULL_VALUE } kind = NULL_VALUE;
    double number = 0;
    std::string text;
    bool flag = false;
};

// A flat JSON object in keys order; false unless the whole text is one valid object.
bool ParseFlatObject(const std::string& s, std::vector<std::pair<std::string, JsonValue>>& out)
{
    out.clear();
    std::size_t i = 0;
    // Only blanks and tabs are skipped. A newline is refused, so callers strip the line end before
    // parsing.
    auto ws = [&] { while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i; };
    // Reads a string starting at its opening quote, appends the decoded bytes to t and leaves i
    // just past the closing quote. It returns false on a raw control byte, an unknown escape or a
    // string that does not end.
    auto str = [&](std::string& t) {
        if (i >= s.size() || s[i] != '"')
            return false;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20)
                return false;
            if (c != '\\') {
                t += s[i];
                continue;
            }
            if (++i >= s.size())
                return false;
            // The two strings are parallel: the letter after the backslash is looked up in the
            // first and the byte at the same place in the second is its meaning. For example n is
            // at index 5, where the second holds a newline.
            const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
            std::size_t k = simple.find(s[i]);
            if (k != std::string::npos) {
                t += meant[k];
            } else if (s[i] == 'u' && i + 4 < s.size()) {
                long code = std::strtol(s.substr(i + 1, 4).c_str(), nullptr, 16);
                t += static_cast<char>(code); // the trace escapes single bytes only
                i += 4;
            } else {
                return false;
            }
        }
        // The loop stops at the closing quote or at the end of the text. Only the first leaves i
        // below the size, so this reports which it was and steps over the quote at once.
        return i++ < s.size();
    };
    ws();
    if (i >= s.size() || s[i++] != '{')
        return false;
    for (;;) {
        ws();
        std::string key;
        if (!str(key))
            return false;
        ws();
        if (i >= s.size() || s[i++] != ':')
            return false;
        ws();
        JsonValue v;
        if (i < s.size() && s[i] == '"') {
            v.kind = JsonValue::STRING;
            if (!str(v.text))
                return false;
        } else if (s.compare(i, 4, "true") == 0 || s.compare(i, 5, "false") == 0) {
            v.kind = JsonValue::BOOL;
            v.flag = s[i] == 't';
            i += v.flag ? 4 : 5;
        } else if (s.compare(i, 4, "null") == 0) {
            i += 4;
        } else {
            // strtod alone would also take forms JSON forbids, such as nan, inf, +1, .5 or 01. The
            // pattern has to match the whole piece up to the next comma or brace, so a blank after
            // a number is refused too.
            static const std::regex kNumber("-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][-+]?[0-9]+)?");
            std::size_t e = s.find_first_of(",}", i);
            if (e == std::string::npos || !std::regex_match(s.substr(i, e - i), kNumber))
                return false;
            v.kind = JsonValue::NUMBER;
            v.number = std::strtod(s.c_str() + i, nullptr);
            i = e;
        }
        // A vector keeps order and repeated keys, both of which a map would lose before
        // TraceFields could compare them.
        out.emplace_back(key, v);
        ws();
        if (i < s.size() && s[i] == ',') {
            // After a comma the loop goes back to expecting a key, so a trailing comma as in
            // {"a":1,} fails there. An empty object fails at the same place.
            ++i;
            continue;
        }
        if (i < s.size() && s[i] == '}')
            return ++i == s.size();
        return false;
    }
}

// TraceFields compares a line's keys with this list in order, so a field added, removed or moved
// in the trace has to be changed here as well.
const char* const kFields[] = {"st", "gt", "pm",   "side", "unum", "x",  "y",  "z",  "hd",  "bd",  "nl",
                               "bx", "by", "bz",   "bv",   "fall", "ms", "nj", "beam", "say"};

// A trace line as a map, after checking it is one object with exactly the
// documented fields in their order.
std::map<std::string, JsonValue> TraceFields(const std::string& line)
{
    std::vector<std::pair<std::string, JsonValue>> fields;
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a map. After a failure the caller still gets whatever was parsed.
    EXPECT_TRUE(ParseFlatObject(line, fields)) << line;
    std::vector<std::string> keys;
    for (const auto& f : fields)
        keys.push_back(f.first);
    EXPECT_EQ(keys, std::vector<std::string>(std::begin(kFields), std::end(kFields))) << line;
    return std::map<std::string, JsonValue>(fields.begin(), fields.end());
}

// A newline at the very end does not produce an extra empty line, so for text ending in one the
// size equals the number of newlines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string TempPath(const std::string& name)
{
    const char* base = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. The process id keeps test programs running at
    // the same time from sharing a file.
    return std::string(base && *base ? base : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

std::string Baseline(const Scenario& s, const char* ext)
{
    // The scenario's name picks the file: "field" with ".frames" reads baseline_field.frames.
    // Renaming a scenario therefore means renaming its recorded files.
    return ReadFile(std::string(TEST_DATA_DIR) + "/baseline_" + s.name + ext);
}

} // namespace

TEST(RuntimeTrace, WithoutTheOptionOutputAndFramesAreUnchanged)
{
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        ScriptedRun run = PlayCapture(ScenarioMessages(s), s.args);
        ASSERT_EQ(run.status, 0);
        // One entry for each message plus the scene message, which shows that the whole capture
        // was played.
        EXPECT_EQ(run.cycles.size(), ScenarioMessages(s).size() + 1);
        // EXPECT_TRUE on the comparison prints just the short note on failure, where EXPECT_EQ
        // would print both long texts.
        EXPECT_TRUE(FrameLines(run) == Baseline(s, ".frames")) << "frames differ";
        EXPECT_TRUE(run.output == Baseline(s, ".out")) << "standard output differs";
    }
}

TEST(RuntimeTrace, OneLinePerCycleWithTheFramesSentAndNothingElseChanged)
{
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        const std::string path = TempPath(std::string("trace-") + s.name);
        std::vector<std::string> args = s.args;
        args.push_back("--trace=" + path);
        ScriptedRun run = PlayCapture(ScenarioMessages(s), args);
        ASSERT_EQ(run.status, 0);
        EXPECT_TRUE(FrameLines(run) == Baseline(s, ".frames")) << "frames differ";
        EXPECT_TRUE(run.output == Baseline(s, ".out")) << "standard output differs";

        const std::string text = ReadFile(path);
        // Removed as soon as it is read, so a failed ASSERT in the checks of its text leaves no
        // file behind.
        unlink(path.c_str());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        const std::vector<std::string> lines = Lines(text);
        // One line per server message (the first cycle entry is the scene message).
        ASSERT_EQ(lines.size(), run.cycles.size() - 1);
        int beamCycles = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("cycle " + std::to_string(i));
            std::map<std::string, JsonValue> f = TraceFields(lines[i]);
            const std::vector<std::string>& frames = run.cycles[i + 1];
            // A cycle may send more than one beam frame. The trace's beam field is expected to
            // hold them joined in the order sent, and to be null when there were none.
            std::string beams;
            for (const std::string& fr : frames)
                if (StartsWith(fr, "(beam "))
                    beams += fr;
            if (beams.empty()) {
                EXPECT_EQ(f["beam"].kind, JsonValue::NULL_VALUE);
            } else {
                ++beamCycles;
                EXPECT_EQ(f["beam"].text, beams);
            }
            EXPECT_EQ(f["say"].kind, JsonValue::NULL_VALUE);
            // The joint command is the last frame of the cycle and opens one parenthesis per
            // joint, so "(he1 0)(he2 1.5)" would count as 2 in nj.
            const std::string& command = frames.back();
            EXPECT_EQ(f["nj"].number, std::count(command.begin(), command.end(), '('));
        }
        // Without a beam in the run the comparison above would not have been made at all, so at
        // least one is required.
        EXPECT_GT(beamCycles, 0);
    }
}

// In process: after every cycle of Robot::Run the line written holds the world
// model's values of that cycle exactly.
class TraceInProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These objects outlive a single test, so they are put back to a fresh state here.
        // Anything left from an earlier test would otherwise show up in the values compared below.
        robot = Robot();
        wm = WorldModel();
        SenseParse = MsgParse();
        ACT = ActHandle();
        timer = Timer();
        skill = Skill();
        decision = Decision();
        // An old connection is closed before the port changes, so that Create connects to this
        // fixture's own peer.
        connection.CloseConnection();
        connection.SetHostPort(peer.Port());
        connection.iWaitMs = 5000;
        path = TempPath("trace-inprocess");
        tracer.SetPath(path);
    }
    void TearDown() override
    {
        // The tracer lets go of the file before its path is emptied and the file removed. The port
        // and wait time are then moved off this test's values, because its peer is gone afterwards
        // while the connection object stays.
        tracer.Close();
        tracer.SetPath("");
        unlink(path.c_str());
        connection.CloseConnection();
        connection.SetHostPort(3100);
        connection.iWaitMs = 10000;
    }
    void Connect()
    {
        // Both ends are called in turn from this thread: Create connects and sends the scene
        // message first, and the peer accepts and reads it afterwards. It has to be read here, or
        // Cycle would take it for the answer to its first message.
        ASSERT_TRUE(robot.Create());
        ASSERT_TRUE(peer.Accept(5000));
        std::string scene;
        ASSERT_TRUE(peer.ReadFrame(scene, 5000));
    }
    // One cycle, its frames read at the peer.
    void Cycle(const std::string& msg, std::vector<std::string>& frames)
    {
        // The message has to be sent before Run, which works on it, and the answers are read once
        // Run has returned. frames comes back with the joint command last.
        ASSERT_TRUE(peer.SendFrame(msg));
        ASSERT_TRUE(robot.Run());
        frames.clear();
        for (;;) {
            std::string frame;
            ASSERT_TRUE(peer.ReadFrame(frame, 5000));
            frames.push_back(frame);
            if (!StartsWith(frame, "(beam ") && !StartsWith(frame, "(init ") && !StartsWith(frame, "(say "))
                break;
        }
    }

    CoutCapture quiet; // the agent's printed lines, the closing lines of SetUp and TearDown too
    TestPeer peer;
    std::string path;
};

TEST_F(TraceInProcess, EveryLineHoldsTheWorldModelOfItsCycle)
{
    ASSERT_TRUE(tracer.Open());
    Connect();
    std::string written;
    std::set<std::string> motions, falls, modes;
    std::vector<std::string> frames;
    for (const std::string& msg : LoadCapture("fall.txt")) {
        Cycle(msg, frames);
        // A failed ASSERT inside Cycle returns from Cycle only. Without this check the loop would
        // go on and compare lines from a cycle that did not finish.
        if (HasFatalFailure())
            return;
        // Line gives the text of the latest cycle including its newline. The newline is kept in
        // written for the comparison with the file and cut off for the parser, which refuses it.
        const std::string line = tracer.Line();
        written += line;
        std::map<std::string, JsonValue> f = TraceFields(line.substr(0, line.size() - 1));
        const int nFlags = std::count_if(std::begin(SenseParse.m_PolFlagPos), std::end(SenseParse.m_PolFlagPos),
                                         [](const PolPosInfo& p) { return p.bCanSee; });
        // While the uniform number is 0 the side is expected as "?", whatever m_bIsLeft holds;
        // only then does the flag choose between L and R.
        const std::string side = wm.m_iUnum == 0 ? "?" : wm.m_bIsLeft ? "L" : "R";
        const struct {
            const char* key;
            double value;
        } numbers[] = {
            {"st", wm.m_dServerTime},   {"gt", wm.m_dGameTime},     {"unum", double(wm.m_iUnum)},
            {"x", wm.m_vSelfPos.Vx},    {"y", wm.m_vSelfPos.Vy},    {"z", wm.m_vSelfPos.Vz},
            {"hd", wm.m_dFaceAng},      {"bd", wm.m_dBodyAng},      {"nl", double(nFlags)},
            {"bx", wm.m_vBallPos.Vx},   {"by", wm.m_vBallPos.Vy},   {"bz", wm.m_vBallPos.Vz},
        };
        for (const auto& n : numbers) {
            // The kind is checked as well because a null value carries number 0 and would pass the
            // comparison when the world model's value is 0.
            EXPECT_EQ(f[n.key].kind, JsonValue::NUMBER) << n.key << " in " << line;
            EXPECT_EQ(f[n.key].number, n.value) << n.key << " in " << line; // exact: shortest round trip
        }
        EXPECT_EQ(f["pm"].text, wm.m_sPlayMode);
        EXPECT_EQ(f["side"].text, side);
        EXPECT_EQ(f["bv"].flag, SenseParse.m_PolBallPos.bCanSee);
        EXPECT_EQ(f["fall"].text, FallStateName(wm.m_FallState));
        EXPECT_EQ(f["ms"].text, MotionStateName(decision.Motion_State));
        motions.insert(f["ms"].text);
        falls.insert(f["fall"].text);
        // Play mode and side are joined into one key, so "PlayOn" with side "L" is stored as
        // "PlayOnL" and the set shows which pairs occurred.
        modes.insert(f["pm"].text + f["side"].text);
    }
    // The run went through the states the checks are meant for.
    EXPECT_EQ(modes, (std::set<std::string>{"BeforeKickOff?", "BeforeKickOffL", "PlayOnL"}));
    EXPECT_TRUE(motions.count("WALK_PERIOD") && motions.count("CLIMB_PERIOD") && motions.count("ACTION_READY"));
    EXPECT_GT(falls.size(), 1u);

    // A say goes into the line of its cycle, with a beam of the same cycle.
    ACT.Beam(Vector(-1, 2, 30));
    robot.Say("hi \"mate\"");
    // Write is called directly, without a Run, and is given an empty joint command, so nj is
    // expected to be 0 while the beam and say made just before still land in this line.
    tracer.Write(wm, SenseParse, decision.Motion_State, "");
    written += tracer.Line();
    const std::string last = tracer.Line();
    std::map<std::string, JsonValue> f = TraceFields(last.substr(0, last.size() - 1));
    EXPECT_EQ(f["beam"].text, "(beam -1 2 30)");
    EXPECT_EQ(f["say"].text, "(say hi \"mate\")");
    EXPECT_EQ(f["nj"].number, 0);
    // The file is read only after Close, so no line can still be waiting in a buffer. Equality
    // with written then shows that it holds these lines in order and nothing else.
    tracer.Close();
    EXPECT_TRUE(ReadFile(path) == written);
}

TEST(TraceFormat, OddValuesStillMakeOneValidAsciiLine)
{
    WorldModel world;
    MsgParse parse;
    world.m_sPlayMode = std::string("Kick\"Off\\\n\x01\xe9", 11) + std::string(1000, 'x');
    // JSON has no form for NaN or the infinities, so these three coordinates are expected as null
    // further down.
    world.m_vSelfPos = Vector(std::nan(""), INFINITY, -INFINITY);
    world.m_dServerTime = 1e300;
    world.m_dGameTime = -0.0;
    world.m_iUnum = 11;
    world.m_bIsLeft = false;
    world.m_FallState = FALL_DOWN;
    Tracer t;
    // The motion state -1 lies outside the named ones and should print as "?". The command holds
    // two joints, for an nj of 2. The returned length includes the closing newline, hence n - 1
    // below.
    const std::size_t n = t.Format(world, parse, -1, "(he1 0)(he2 1.5)");
    const std::string line(t.Line(), n);
    ASSERT_EQ(line.back(), '\n');
    for (char c : line.substr(0, n - 1))
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
    std::map<std::string, JsonValue> f = TraceFields(line.substr(0, n - 1));
    // The limit counts bytes before escaping: the first 11, with their quote, backslash, newline
    // and control byte, use up 11 of MAX_FIELD_TEXT, and the rest is filled with x.
    EXPECT_EQ(f["pm"].text, std::string("Kick\"Off\\\n\x01\xe9", 11) + std::string(Tracer::MAX_FIELD_TEXT - 11, 'x'));
    EXPECT_EQ(f["x"].kind, JsonValue::NULL_VALUE);
    EXPECT_EQ(f["y"].kind, JsonValue::NULL_VALUE);
    EXPECT_EQ(f["z"].kind, JsonValue::NULL_VALUE);
    EXPECT_EQ(f["st"].number, 1e300);
    EXPECT_EQ(f["side"].text, "R");
    EXPECT_EQ(f["fall"].text, "FALL_DOWN");
    EXPECT_STREQ(FallStateName(17), "?");
    EXPECT_STREQ(FallStateName(-1), "?");
    // UNKNOWN_PERIOD is a state with a name of its own, unlike a number outside the range, which
    // gives "?".
    EXPECT_STREQ(MotionStateName(UNKNOWN_PERIOD), "UNKNOWN_PERIOD");
    EXPECT_STREQ(MotionStateName(13), "?");
    EXPECT_EQ(f["ms"].text, "?");
    EXPECT_EQ(f["nj"].number, 2);
    // A trace that is off notes nothing.
    t.NoteBeam("(beam 1 2 3)");
    const std::size_t m = t.Format(world, parse, 0, "");
    EXPECT_EQ(TraceFields(std::string(t.Line(), m - 1))["beam"].kind, JsonValue::NULL_VALUE);
}

TEST(RuntimeTrace, AFileThatCannotBeMadeEndsTheRunBeforeConnecting)
{
    const std::string dir = TempPath("trace-dir");
    // The directory serves both cases: a file under a subfolder that does not exist, and the
    // directory itself given as the file.
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir + "/missing/t.trace", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const Case& c : cases) {
        TestPeer peer;
        AgentProcess agent;
        ASSERT_TRUE(agent.Start({PortOption(peer), "--trace=" + c.path}));
        EXPECT_EQ(agent.Wait(kWaitMs), 1);
        EXPECT_EQ(agent.ErrorOutput(), "cannot open the trace file " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(agent.Output().find("connecting"), std::string::npos) << agent.Output();
        // The agent has already exited, so a short wait is enough: a connection made earlier would
        // be waiting and would be accepted at once.
        EXPECT_FALSE(peer.Accept(200));
    }
    rmdir(dir.c_str());
}

TEST(RuntimeTrace, AFullDiskIsReportedOnceAndPlayGoesOn)
{
    const Scenario& s = kScenarios[0];
    std::vector<std::string> args = s.args;
    // On Linux /dev/full opens normally but writes to it fail with "No space left on device", so
    // this reaches the failure of writing and not that of opening.
    args.push_back("--trace=/dev/full");
    ScriptedRun run = PlayCapture(ScenarioMessages(s), args);
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(FrameLines(run) == Baseline(s, ".frames")) << "frames differ";
    EXPECT_TRUE(run.output == Baseline(s, ".out")) << "standard output differs";
    // The whole of standard error is compared, so a second report from a later cycle would fail
    // the test.
    EXPECT_EQ(run.errors, "cannot write to the trace file /dev/full: No space left on device; tracing stopped\n");
}

// ---- motion tables from a file ------------------------------------------------------

namespace {

// The agent's --dump-motions output, written to a file (its closing line after the
// tables' end mark stays in; the reader stops at the mark).
std::string DumpMotions(const std::string& path)
{
    AgentProcess agent;
    // An empty result stands for a dump that failed, and the caller's search for the Walk table
    // then stops the test.
    if (!agent.Start({"--dump-motions"}) || agent.Wait(kWaitMs) != 0)
        return "";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // another agent is told to load it.
    std::ofstream(path) << agent.Output();
    return agent.Output();
}

} // namespace

TEST(RuntimeMotionFile, DumpedTablesLoadBackAndPlayFrameForFrame)
{
    const std::string path = TempPath("motions");
    const std::string dump = DumpMotions(path);
    ASSERT_NE(dump.find("motion Walk\n"), std::string::npos) << dump;
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> args = s.args;
        args.push_back("--motions=" + path);
        ScriptedRun run = PlayCapture(ScenarioMessages(s), args);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(FrameLines(run) == Baseline(s, ".frames")) << "frames differ";
        EXPECT_TRUE(run.output == Baseline(s, ".out")) << "standard output differs";
    }
    // A table changed in the file is what plays: the squat's hip pitch at 31 degrees.
    std::string edited = dump;
    // The search for the row starts at the Squat heading, so the same row in an earlier table is
    // not picked. If the heading is missing, the inner find gives npos, the outer one does too,
    // and the ASSERT reports it.
    const std::size_t at = edited.find("row lle3 30 0.1\n", edited.find("motion Squat\n"));
    ASSERT_NE(at, std::string::npos);
    // The row is 16 characters long with its newline, and so is its replacement, so the rest of
    // the dump is untouched.
    edited.replace(at, 16, "row lle3 31 0.1\n");
    std::ofstream(path) << edited;
    std::vector<std::string> args = kScenarios[0].args;
    args.push_back("--motions=" + path);
    ScriptedRun run = PlayCapture(ScenarioMessages(kScenarios[0]), args);
    ASSERT_EQ(run.status, 0) << run.errors;
    // The frames have to differ from the recorded ones here. If they matched, the agent would be
    // playing its built-in tables and the equal runs above would prove nothing about the file.
    EXPECT_FALSE(FrameLines(run) == Baseline(kScenarios[0], ".frames"));
    unlink(path.c_str());
}

TEST(RuntimeMotionFile, AFileThatDoesNotLoadEndsTheRunBeforeConnecting)
{
    const std::string path = TempPath("bad-motions");
    std::ofstream(path) << "motion Walk\nstart 0\nend eleven\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {path, path + ":3: expected \"end COUNT\"\n"},
        {path + "-missing", path + "-missing:0: cannot open the file\n"},
    };
    for (const auto& c : cases) {
        TestPeer peer;
        AgentProcess agent;
        ASSERT_TRUE(agent.Start({PortOption(peer), "--motions=" + c.first}));
        EXPECT_EQ(agent.Wait(kWaitMs), 1);
        EXPECT_EQ(agent.ErrorOutput(), c.second);
        EXPECT_EQ(agent.Output().find("connecting"), std::string::npos) << agent.Output();
        EXPECT_FALSE(peer.Accept(200));
    }
    unlink(path.c_str());
}
