// End-to-end play of both roles: the real agent binary against the test peer,
// fed with recorded server messages whose time, play mode, uniform number,
// gyro or vision are rewritten to script the situation. Every cycle is played
// in lock step: one server message, then every frame the agent answers with up
// to its joint command, then the agent's printed lines of that cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_messages.h"
#include "testpeer.h"

namespace {

const std::string kClimbLine = "\xe5\x80\x92\xe4\xb8\x8b \xe7\x88\xac\xe8\xb5\xb7\n"; // fallen, getting up
const std::string kSquatLine = "\xe8\xb9\xb2\xe4\xb8\x8b \n";                         // squatting
const std::string kStopMicroLine = "\xe5\x81\x9c\xe6\xad\xa2\xe5\xbe\xae\xe8\xb0\x83\n"; // stopping the adjustment
const std::string kSquatOverLine = "Squat over Squat over Squat over Squat over Squat over Squat over \n";
// The squat's first driving cycle from a robot whose joints all read 0.
const std::string kSquatFirstDrive =
    "(lae1 -12.5)(rae1 -12.5)(lae3 -9)(rae3 9)(lae4 -4.5)(rae4 4.5)"
    "(lle3 3)(rle3 3)(lle4 -7)(rle4 -7)(lle5 4)(rle5 4)";

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

int Count(const std::string& s, const std::string& what)
{
    int n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size()))
        ++n;
    return n;
}

// Replaces the text between `open` and the next ')' after it.
std::string ReplaceField(std::string msg, const std::string& open, const std::string& value)
{
    std::size_t p = msg.find(open);
    if (p == std::string::npos)
        return msg;
    p += open.size();
    std::size_t e = msg.find(')', p);
    return msg.replace(p, e - p, value);
}

std::string Fixed2(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Server time as the server writes it, from a count of hundredths (exact text).
std::string Hundredths(long h)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld.%02ld", h / 100, h % 100);
    return buf;
}

std::string SetTime(const std::string& msg, long hundredths)
{
    return ReplaceField(msg, "(time (now ", Hundredths(hundredths));
}

std::string SetPlayMode(const std::string& msg, const std::string& mode)
{
    return ReplaceField(msg, "(pm ", mode);
}

std::string SetGyro(const std::string& msg, double dx, double dy, double dz)
{
    return ReplaceField(msg, "(GYR (n torso) (rt ", Fixed2(dx) + " " + Fixed2(dy) + " " + Fixed2(dz));
}

// A vision block of all eight landmarks and the ball, as seen from a camera at
// (x, y, z) heading 0 with the head straight.
std::string MakeSee(double x, double y, double z, double bx, double by)
{
    struct Mark {
        const char* name;
        double px, py, pz;
    };
    const Mark marks[] = {{"F1L", -15, 10, 0},   {"G1L", -15, 1.05, 0.6}, {"G2L", -15, -1.05, 0.6},
                          {"F2L", -15, -10, 0},  {"F1R", 15, 10, 0},      {"G1R", 15, 1.05, 0.6},
                          {"G2R", 15, -1.05, 0.6}, {"F2R", 15, -10, 0},   {"B", bx, by, 0.042}};
    const double kPi = 3.1415926;
    std::string see = "(See";
    for (const Mark& m : marks) {
        double dx = m.px - x, dy = m.py - y, dz = m.pz - z;
        double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        double h = std::atan2(dy, dx) * 180 / kPi;
        double v = std::asin(dz / d) * 180 / kPi;
        see += std::string(" (") + m.name + " (pol " + Fixed2(d) + " " + Fixed2(h) + " " + Fixed2(v) + "))";
    }
    return see + ")";
}

// Replaces the message's vision block, if it has one.
std::string SetSee(const std::string& msg, const std::string& see)
{
    std::size_t p = msg.find("(See ");
    if (p == std::string::npos)
        return msg;
    int depth = 0;
    std::size_t e = p;
    for (; e < msg.size(); ++e) {
        if (msg[e] == '(')
            ++depth;
        else if (msg[e] == ')' && --depth == 0)
            break;
    }
    return msg.substr(0, p) + see + msg.substr(e + 1);
}

// Message i of a scripted run built on a capture: messages 0 to 2 are the
// capture's own (the uniform number arrives in message 2, rewritten to unum);
// later ones repeat the capture's messages from 3 on, which keeps vision in
// every third cycle. The server time counts from 0 in steps of 0.02 s. With a
// vision block given, it replaces the recorded one in every message that has
// vision, so that all eight landmarks always agree on one pose (the recorded
// run saw the far landmarks only before its beam).
class Script {
public:
    Script(const std::string& capture, int unum, const std::string& see = "")
        : m_vLines(LoadCapture(capture)), m_iUnum(unum), m_sSee(see)
    {
    }

    bool Valid() const { return m_vLines.size() > 3; }

    std::string Base(int i) const
    {
        std::string msg;
        if (i < 3)
            msg = m_vLines[i];
        else
            msg = m_vLines[3 + (i - 3) % (m_vLines.size() - 3)];
        if (i == 2)
            msg = ReplaceField(msg, "(unum ", std::to_string(m_iUnum));
        if (!m_sSee.empty())
            msg = SetSee(msg, m_sSee);
        return SetTime(msg, 2L * i);
    }

private:
    std::vector<std::string> m_vLines;
    int m_iUnum;
    std::string m_sSee;
};

struct CycleRecord {
    std::vector<std::string> frames; // beam, init and say frames of the cycle, in order
    std::string command;             // the joint command, the cycle's last frame
    std::string output;              // what the agent printed in the cycle
    int Beams() const
    {
        int n = 0;
        for (const std::string& f : frames)
            n += StartsWith(f, "(beam ");
        return n;
    }
};

// The agent under test with its peer, played one cycle at a time.
class Play {
public:
    bool Start(const std::vector<std::string>& extraArgs)
    {
        std::vector<std::string> args = {PortOption(m_peer)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        if (!m_agent.Start(args) || !m_peer.Accept(10000))
            return false;
        std::string scene;
        return m_peer.ReadFrame(scene, 10000) && scene == "(scene rsg/agent/nao/nao.rsg)";
    }

    // One cycle; false when the agent did not answer with a joint command.
    bool Cycle(const std::string& msg)
    {
        CycleRecord rec;
        if (!m_peer.SendFrame(msg))
            return false;
        for (;;) {
            std::string frame;
            if (!m_peer.ReadFrame(frame, 10000))
                return false;
            if (StartsWith(frame, "(beam ") || StartsWith(frame, "(init ") || StartsWith(frame, "(say ")) {
                rec.frames.push_back(frame);
                continue;
            }
            rec.command = frame;
            break;
        }
        // The cycle flushes its printed lines after the joint command and then
        // waits for the next message: once it sleeps, the cycle's output is complete.
        if (!m_agent.WaitUntilBlocked(10000))
            return false;
        std::string out = m_agent.Output();
        rec.output = out.substr(m_outSeen);
        m_outSeen = out.size();
        cycles.push_back(rec);
        return true;
    }

    int Finish()
    {
        m_peer.CloseClient();
        return m_agent.Wait(10000);
    }

    std::vector<CycleRecord> cycles;

private:
    TestPeer m_peer;
    AgentProcess m_agent;
    std::size_t m_outSeen = 0;
};

// A joint command that only stops joints: every group carries the speed 0.
bool OnlyStops(const std::string& command)
{
    if (command.empty())
        return false;
    std::size_t p = 0;
    while (p < command.size()) {
        std::size_t e = command.find(')', p);
        if (command[p] != '(' || e == std::string::npos)
            return false;
        std::string group = command.substr(p + 1, e - p - 1);
        if (group.size() < 2 || group.substr(group.size() - 2) != " 0")
            return false;
        p = e + 1;
    }
    return true;
}

// The numbers of a "WALK_PERIOD(x y z)" line.
bool ParseWalkLine(const std::string& line, double& x, double& y, double& z)
{
    return std::sscanf(line.c_str(), "WALK_PERIOD(%lf %lf %lf)", &x, &y, &z) == 3 && line.back() == ')';
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// ---- both roles: the start-point beam and the first play-on cycle ------------

struct BeamCase {
    int unum;
    const char* beam;
    bool keeper;
};

class DecisionPlayBeamTest : public ::testing::TestWithParam<BeamCase> {};

TEST_P(DecisionPlayBeamTest, BeamsOnceAfterTheDelayThenSquatsAtPlayOn)
{
    const BeamCase& c = GetParam();
    Script script("standing.txt", c.unum);
    ASSERT_TRUE(script.Valid());
    Play play;
    ASSERT_TRUE(play.Start({"--unum=" + std::to_string(c.unum)}));

    // Cycles 0-29 before kick-off, 30-32 play on, 33-52 before kick-off again.
    const int kPlayOn = 30, kAgain = 33, kEnd = 53;
    for (int i = 0; i < kEnd; ++i) {
        std::string mode = (i >= kPlayOn && i < kAgain) ? "PlayOn" : "BeforeKickOff";
        ASSERT_TRUE(play.Cycle(SetPlayMode(script.Base(i), mode))) << "cycle " << i;
    }
    ASSERT_EQ(play.cycles.size(), static_cast<std::size_t>(kEnd));

    // The introduction line comes once, in the first cycle, before the
    // uniform number is known.
    EXPECT_NE(play.cycles[0].output.find(" My Num is 0 from Team PELK2013\n"), std::string::npos)
        << play.cycles[0].output;
    int intros = 0;
    for (const CycleRecord& r : play.cycles)
        intros += Count(r.output, " My Num is ");
    EXPECT_EQ(intros, 1);

    // The server time starts at 0.00: no beam while it is below 0.10, then one
    // beam in each of the five cycles 5 to 9, each ahead of that cycle's joint
    // command, and none afterwards, also not in the second before-kick-off phase.
    for (int i = 0; i < kEnd; ++i) {
        const CycleRecord& r = play.cycles[i];
        if (i >= 5 && i <= 9) {
            std::vector<std::string> beams;
            for (const std::string& f : r.frames)
                if (StartsWith(f, "(beam "))
                    beams.push_back(f);
            ASSERT_EQ(beams.size(), 1u) << "cycle " << i;
            EXPECT_EQ(beams[0], c.beam) << "cycle " << i;
        } else {
            EXPECT_EQ(r.Beams(), 0) << "cycle " << i;
        }
    }
    // The init message goes out in the first cycle only.
    ASSERT_EQ(play.cycles[0].frames.size(), 1u);
    EXPECT_TRUE(StartsWith(play.cycles[0].frames[0], "(init (unum " + std::to_string(c.unum) + ")"));

    // Before kick-off no joint is driven.
    for (int i = 0; i < kPlayOn; ++i)
        EXPECT_EQ(play.cycles[i].command, "") << "cycle " << i;

    // The first play-on cycle starts the squat (count 0 drives nothing), the
    // next drives its stance; the field player names it on every squat cycle.
    EXPECT_EQ(play.cycles[kPlayOn].command, "");
    EXPECT_EQ(play.cycles[kPlayOn + 1].command, kSquatFirstDrive);
    for (int i = kPlayOn; i < kAgain; ++i)
        EXPECT_EQ(play.cycles[i].output, c.keeper ? "" : kSquatLine) << "cycle " << i;

    // Back before kick-off the behaviour rests: the squat's joints get one stop.
    EXPECT_TRUE(OnlyStops(play.cycles[kAgain].command)) << play.cycles[kAgain].command;
    for (int i = kAgain; i < kEnd; ++i)
        EXPECT_EQ(play.cycles[i].output, "") << "cycle " << i;
    for (int i = kAgain + 1; i < kEnd; ++i)
        EXPECT_EQ(play.cycles[i].command, "") << "cycle " << i;

    EXPECT_EQ(play.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roles, DecisionPlayBeamTest,
                         ::testing::Values(BeamCase{1, "(beam -2 1 0)", false},
                                           BeamCase{3, "(beam -2.5 0.5 0)", false},
                                           BeamCase{8, "(beam -2 0 0)", false},
                                           BeamCase{10, "(beam -2 2 0)", false},
                                           BeamCase{11, "(beam -2 -2 0)", false},
                                           BeamCase{9, "(beam -11.7 0 0)", true}),
                         [](const ::testing::TestParamInfo<BeamCase>& info) {
                             return "Unum" + std::to_string(info.param.unum);
                         });

// With a test mode the decision layer is off: no introduction, no beam, no drive.
TEST(DecisionPlayTestMode, DecisionLayerOffWithATestMode)
{
    Script script("standing.txt", 5);
    ASSERT_TRUE(script.Valid());
    Play play;
    ASSERT_TRUE(play.Start({"--unum=5", "--walk"}));
    for (int i = 0; i < 40; ++i) {
        std::string mode = i < 20 ? "BeforeKickOff" : "PlayOn";
        ASSERT_TRUE(play.Cycle(SetPlayMode(script.Base(i), mode)));
        EXPECT_EQ(play.cycles[i].Beams(), 0) << "cycle " << i;
        EXPECT_EQ(play.cycles[i].command, "") << "cycle " << i;
        EXPECT_EQ(play.cycles[i].output.find(" My Num is "), std::string::npos);
        if (i > 0) {
            EXPECT_EQ(play.cycles[i].output, "") << "cycle " << i;
        }
    }
    EXPECT_EQ(play.Finish(), 0);
}

// ---- field player -------------------------------------------------------------

// Squat, ACTION_READY, the walk toward the point behind the ball with that
// point printed every cycle, a kick-in that freezes everything, and the walk
// going on when play resumes.
TEST(DecisionPlayFieldPlayer, SquatReadyWalkAndFreezeOutsidePlayOn)
{
    // Standing at (-3, 0) facing the ball at the centre spot.
    Script script("standing.txt", 5, MakeSee(-3, 0, 0.38, 0, 0));
    ASSERT_TRUE(script.Valid());
    Play play;
    ASSERT_TRUE(play.Start({"--unum=5"}));

    const int kPlayOn = 20, kReady = kPlayOn + 31, kKickIn = kReady + 9, kResume = kKickIn + 10,
              kEnd = kResume + 10;
    for (int i = 0; i < kEnd; ++i) {
        std::string mode = "PlayOn";
        if (i < kPlayOn)
            mode = "BeforeKickOff";
        else if (i >= kKickIn && i < kResume)
            mode = "KickIn_Left";
        ASSERT_TRUE(play.Cycle(SetPlayMode(script.Base(i), mode))) << "cycle " << i;
    }

    for (int i = kPlayOn; i < kReady - 1; ++i)
        EXPECT_EQ(play.cycles[i].output, kSquatLine) << "cycle " << i;
    EXPECT_EQ(play.cycles[kReady - 1].output, kSquatLine + kSquatOverLine);

    // The ready cycle: the line, the skill clears, then the first walking cycle.
    std::vector<std::string> ready = Lines(play.cycles[kReady].output);
    ASSERT_GE(ready.size(), 2u) << play.cycles[kReady].output;
    EXPECT_EQ(ready.front(), "ACTION_READY");
    double x, y, z;
    ASSERT_TRUE(ParseWalkLine(ready.back(), x, y, z)) << ready.back();
    // The point 0.2 m behind the ball on the line from (6, 0, 0).
    EXPECT_NEAR(x, -0.2, 0.02);
    EXPECT_NEAR(y, 0, 0.02);
    EXPECT_EQ(z, 0);

    // Walking: one line per cycle with the recomputed point, and the legs driven.
    for (int i = kReady + 1; i < kKickIn; ++i) {
        std::vector<std::string> lines = Lines(play.cycles[i].output);
        ASSERT_EQ(lines.size(), 1u) << "cycle " << i << ": " << play.cycles[i].output;
        EXPECT_TRUE(ParseWalkLine(lines[0], x, y, z)) << lines[0];
        EXPECT_NEAR(x, -0.2, 0.02);
        EXPECT_NE(play.cycles[i].command.find("(lle3 "), std::string::npos) << "cycle " << i;
    }

    // Kick-in: nothing is printed, the driven joints get one stop, then silence.
    EXPECT_TRUE(OnlyStops(play.cycles[kKickIn].command)) << play.cycles[kKickIn].command;
    for (int i = kKickIn; i < kResume; ++i) {
        EXPECT_EQ(play.cycles[i].output, "") << "cycle " << i;
        if (i > kKickIn) {
            EXPECT_EQ(play.cycles[i].command, "") << "cycle " << i;
        }
    }

    // Play on again: the walk goes on where it stood, without a new squat or ready.
    for (int i = kResume; i < kEnd; ++i) {
        std::vector<std::string> lines = Lines(play.cycles[i].output);
        ASSERT_EQ(lines.size(), 1u) << "cycle " << i << ": " << play.cycles[i].output;
        EXPECT_TRUE(ParseWalkLine(lines[0], x, y, z)) << lines[0];
    }

    EXPECT_EQ(play.Finish(), 0);
}

// Placed on its approach point, the walk ends at once and the adjustment for
// the shot begins; pushed 0.6 m away from the point during the adjustment, it
// breaks the adjustment off with a recovery squat and walks again.
TEST(DecisionPlayFieldPlayer, WalkEndsOnThePointThenADriftRestartsTheWalk)
{
    Script script("standing.txt", 5);
    ASSERT_TRUE(script.Valid());
    const std::string onPoint = MakeSee(-0.2, 0, 0.38, 0, 0);
    const std::string drifted = MakeSee(-0.8, 0, 0.38, 0, 0);
    Play play;
    ASSERT_TRUE(play.Start({"--unum=5"}));

    int i = 0;
    auto cycle = [&](const std::string& see, const char* mode) {
        bool ok = play.Cycle(SetPlayMode(SetSee(script.Base(i), see), mode));
        ++i;
        return ok;
    };
    while (i < 20)
        ASSERT_TRUE(cycle(onPoint, "BeforeKickOff"));
    while (i < 20 + 31)
        ASSERT_TRUE(cycle(onPoint, "PlayOn")); // the squat
    EXPECT_EQ(play.cycles[i - 1].output, kSquatLine + kSquatOverLine);

    // Ready: the walk toward (-0.2, 0, 0) finds the robot there and ends in the
    // same cycle (its end line of asterisks), then the clears.
    ASSERT_TRUE(cycle(onPoint, "PlayOn"));
    std::vector<std::string> ready = Lines(play.cycles[i - 1].output);
    ASSERT_GE(ready.size(), 3u);
    EXPECT_EQ(ready[0], "ACTION_READY");
    std::size_t walk = 0;
    while (walk < ready.size() && !StartsWith(ready[walk], "WALK_PERIOD"))
        ++walk;
    ASSERT_LT(walk + 1, ready.size()) << play.cycles[i - 1].output;
    double x, y, z;
    ASSERT_TRUE(ParseWalkLine(ready[walk], x, y, z));
    EXPECT_NEAR(x, -0.2, 0.02);
    EXPECT_NEAR(y, 0, 0.02);
    EXPECT_EQ(ready[walk + 1], std::string(43, '*') + std::string(18, ' '));

    // The adjustment: robot behind the ball (area 1).
    for (int n = 0; n < 5; ++n) {
        ASSERT_TRUE(cycle(onPoint, "PlayOn"));
        EXPECT_TRUE(StartsWith(play.cycles[i - 1].output, "MICRO_PERIOD\n")) << play.cycles[i - 1].output;
    }
    EXPECT_NE(play.cycles[i - 5].output.find("areaType::::1\n"), std::string::npos) << play.cycles[i - 5].output;

    // The drift shows with the next vision: the adjustment is stopped.
    int stop = -1;
    for (int n = 0; n < 3 && stop < 0; ++n) {
        ASSERT_TRUE(cycle(drifted, "PlayOn"));
        if (play.cycles[i - 1].output.find("Stop:") != std::string::npos)
            stop = i - 1;
        else
            EXPECT_TRUE(StartsWith(play.cycles[i - 1].output, "MICRO_PERIOD\n"));
    }
    ASSERT_GE(stop, 0);
    EXPECT_EQ(play.cycles[stop].output, "MICRO_PERIOD\nStop:::::::::::::::::::\n");

    // The stop runs under its own rule until the recovery squat is over, then ready and a new walk.
    int stopCycles = 0;
    for (;;) {
        ASSERT_TRUE(cycle(drifted, "PlayOn"));
        ASSERT_LT(stopCycles, 100);
        const std::string& out = play.cycles[i - 1].output;
        if (!StartsWith(out, kStopMicroLine))
            break;
        ++stopCycles;
    }
    // At most 31 squat cycles and the call that ends the stop; fewer when the
    // squat counts on from a side step the stop broke off.
    EXPECT_GT(stopCycles, 1);
    EXPECT_LE(stopCycles, 32);
    std::vector<std::string> again = Lines(play.cycles[i - 1].output);
    ASSERT_GE(again.size(), 2u);
    EXPECT_EQ(again.front(), "ACTION_READY");
    ASSERT_TRUE(ParseWalkLine(again.back(), x, y, z)) << again.back();
    EXPECT_NEAR(x, -0.2, 0.02);
    ASSERT_TRUE(cycle(drifted, "PlayOn"));
    std::vector<std::string> walking = Lines(play.cycles[i - 1].output);
    ASSERT_EQ(walking.size(), 1u);
    EXPECT_TRUE(ParseWalkLine(walking[0], x, y, z));

    EXPECT_EQ(play.Finish(), 0);
}

// The recorded fall: the robot falls on its front some cycles into play; the
// fall is reported and from that cycle on every play-on cycle prints the climb
// line while the getting-up rest drives nothing. A kick-in in between leaves it
// lying silently; the climb goes on when play resumes.
// The real fall capture, then play on, a kick-in and play on again: the climb
// runs in play-on, and outside it only under the play profile, whose fallen
// robot gets up in every play mode.
void PlayFallThroughAKickIn(bool bProfile)
{
    std::vector<std::string> lines = LoadCapture("fall.txt");
    ASSERT_GT(lines.size(), 300u);
    Play play;
    if (bProfile)
        ASSERT_TRUE(play.Start({"--unum=1", "--style=match"}));
    else
        ASSERT_TRUE(play.Start({"--unum=1"}));

    // The capture's own messages (play on from cycle 33) until the fall is reported.
    int fallCycle = -1;
    for (int i = 0; i < static_cast<int>(lines.size()) && fallCycle < 0; ++i) {
        ASSERT_TRUE(play.Cycle(lines[i])) << "cycle " << i;
        if (play.cycles[i].output.find(kClimbLine) != std::string::npos)
            fallCycle = i;
    }
    ASSERT_GE(fallCycle, 33) << "no fall reported";
    const std::string& first = play.cycles[fallCycle].output;
    bool reported = first.find("Fall_Gyro\n") != std::string::npos || first.find("CheckIsFall\n") != std::string::npos
                    || (bProfile && first.find("Fall_Acc\n") != std::string::npos);
    EXPECT_TRUE(reported) << first;
    EXPECT_EQ(first.substr(first.size() - kClimbLine.size()), kClimbLine);
    for (int i = 33; i < fallCycle; ++i)
        EXPECT_EQ(play.cycles[i].output.find(kClimbLine), std::string::npos) << "cycle " << i;

    // Ten more play-on cycles, ten kick-in cycles, ten play-on cycles.
    int next = fallCycle + 1;
    auto run = [&](int n, const char* mode) {
        for (int k = 0; k < n; ++k, ++next) {
            std::size_t at = static_cast<std::size_t>(next) < lines.size() ? static_cast<std::size_t>(next) : lines.size() - 1;
            const std::string& msg = lines[at];
            ASSERT_TRUE(play.Cycle(SetPlayMode(msg, mode))) << "cycle " << next;
        }
    };
    run(10, "PlayOn");
    run(10, "KickIn_Left");
    run(10, "PlayOn");
    ASSERT_EQ(static_cast<int>(play.cycles.size()), fallCycle + 31);

    for (int i = fallCycle + 1; i <= fallCycle + 30; ++i) {
        bool kickIn = i > fallCycle + 10 && i <= fallCycle + 20;
        EXPECT_EQ(play.cycles[i].output, kickIn && !bProfile ? "" : kClimbLine) << "cycle " << i;
        // The rest before getting up drives nothing (one stop after the walk).
        if (i > fallCycle + 1) {
            EXPECT_EQ(play.cycles[i].command, "") << "cycle " << i;
        }
    }
    EXPECT_EQ(play.Finish(), 0);
}

TEST(DecisionPlayFieldPlayer, ReportedFallLeadsToTheClimb)
{
    PlayFallThroughAKickIn(false);
}

TEST(DecisionPlayFieldPlayer, ProfileGetsUpOutsidePlayOnToo)
{
    PlayFallThroughAKickIn(true);
}

// ---- goalkeeper -----------------------------------------------------------------

// The keeper stands beside its guard line at (-5.8, 0.5) with the ball at the
// centre spot: the guard point is the foot point (-5.8, 0) on the line from
// its goal to the ball, and it side-steps to the right toward it.
class KeeperPlay : public ::testing::Test {
protected:
    KeeperPlay() : script("standing.txt", 9, MakeSee(-5.8, 0.5, 0.38, 0, 0)) {}

    std::string Msg(int i, const std::string& mode) const { return SetPlayMode(script.Base(i), mode); }

    // Plays until a cycle prints `what` or `limit` cycles have been played.
    int PlayUntil(Play& play, int& i, const std::string& what, const std::string& mode, int limit)
    {
        for (int n = 0; n < limit; ++n, ++i) {
            if (!play.Cycle(Msg(i, mode)))
                return -1;
            if (play.cycles.back().output.find(what) != std::string::npos)
                return i++;
        }
        return -1;
    }

    Script script;
};

TEST_F(KeeperPlay, SquatsSideStepsPausesInOwnGoalKickAndGuardsInOpponentsKickIn)
{
    ASSERT_TRUE(script.Valid());
    Play play;
    ASSERT_TRUE(play.Start({"--unum=9"}));

    int i = 0;
    for (; i < 20; ++i)
        ASSERT_TRUE(play.Cycle(Msg(i, "BeforeKickOff")));

    // The first squat: nothing of its own printed, the stance driven.
    const int kPlayOn = i;
    int squatOver = PlayUntil(play, i, kSquatOverLine, "PlayOn", 100);
    ASSERT_EQ(squatOver, kPlayOn + 30);
    for (int k = kPlayOn; k < squatOver; ++k)
        EXPECT_EQ(play.cycles[k].output, "") << "cycle " << k;
    EXPECT_EQ(play.cycles[kPlayOn + 1].command, kSquatFirstDrive);

    // Then the guard adjustment: already facing heading 0, it settles with a
    // squat and side-steps right toward y = 0.
    int firstStep = PlayUntil(play, i, "Move Right\n", "PlayOn", 100);
    ASSERT_GT(firstStep, squatOver);
    EXPECT_NE(play.cycles[firstStep].output.find("I'm doing MoveToPos\n"), std::string::npos);
    for (int n = 0; n < 10; ++n, ++i) {
        ASSERT_TRUE(play.Cycle(Msg(i, "PlayOn")));
        EXPECT_EQ(play.cycles[i].output, "I'm doing MoveToPos\nMove Right\n") << "cycle " << i;
    }

    // Its own goal kick: it stands where it is, silent, the joints stopped once.
    const int kGoalKick = i;
    for (int n = 0; n < 10; ++n, ++i)
        ASSERT_TRUE(play.Cycle(Msg(i, "goal_kick_left")));
    EXPECT_TRUE(OnlyStops(play.cycles[kGoalKick].command)) << play.cycles[kGoalKick].command;
    for (int k = kGoalKick; k < i; ++k) {
        EXPECT_EQ(play.cycles[k].output, "") << "cycle " << k;
        if (k > kGoalKick) {
            EXPECT_EQ(play.cycles[k].command, "") << "cycle " << k;
        }
    }

    // The opponents' kick-in: it keeps guarding.
    for (int n = 0; n < 10; ++n, ++i) {
        ASSERT_TRUE(play.Cycle(Msg(i, "KickIn_Right")));
        EXPECT_EQ(play.cycles[i].output, "I'm doing MoveToPos\nMove Right\n") << "cycle " << i;
    }

    // A fall during the kick-in (a sustained rotation on the gyro) is reported,
    // the keeper rests, gets up and guards again, all while the kick-in lasts.
    int fall = -1;
    for (int n = 0; n < 40 && fall < 0; ++n, ++i) {
        ASSERT_TRUE(play.Cycle(SetGyro(Msg(i, "KickIn_Right"), 150, 0, 0)));
        if (play.cycles[i].output.find("Fall_Gyro\n") != std::string::npos)
            fall = i;
    }
    ASSERT_GT(fall, 0) << "no fall reported";
    EXPECT_EQ(play.cycles[fall].output.find("Move Right"), std::string::npos) << play.cycles[fall].output;
    ++i;

    // Getting up: the rest drives nothing, then the climb drives the joints,
    // then the squat and the guarding side steps come back.
    int squatAgain = PlayUntil(play, i, kSquatOverLine, "KickIn_Right", 800);
    ASSERT_GT(squatAgain, fall) << "never got up";
    // The rest of 150 cycles (counted on from an interrupted side step) and
    // the climb from the back of 226 cycles come before the squat.
    EXPECT_GT(squatAgain - fall, 138 + 226) << "fall " << fall << ", squat " << squatAgain;
    bool rested = false, climbed = false;
    for (int k = fall + 2; k < squatAgain; ++k) {
        if (play.cycles[k].command.empty())
            rested = true;
        else if (rested && play.cycles[k].command.find("(lle3 ") != std::string::npos)
            climbed = true;
    }
    EXPECT_TRUE(rested);
    EXPECT_TRUE(climbed);
    int guardAgain = PlayUntil(play, i, "Move Right\n", "KickIn_Right", 100);
    EXPECT_GT(guardAgain, squatAgain);

    EXPECT_EQ(play.Finish(), 0);
}

// ---- the recorded standing run as it is --------------------------------------------

// Replays standing.txt unchanged (real server times, uniform number 1 from the
// server, play on from cycle 153) and writes the beam frames received and the
// agent's printed lines up to its first walking line to the test log.
TEST(DecisionPlayReplay, StandingCaptureBeamsSquatsAndWalks)
{
    std::vector<std::string> lines = LoadCapture("standing.txt");
    ASSERT_EQ(lines.size(), 300u);
    Play play;
    ASSERT_TRUE(play.Start({}));
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(play.Cycle(lines[i])) << "cycle " << i;
    EXPECT_EQ(play.Finish(), 0);

    std::vector<int> beamCycles;
    std::string log = "beam frames received (cycle: frame, then the joint command of that cycle):\n";
    for (std::size_t i = 0; i < play.cycles.size(); ++i)
        for (const std::string& f : play.cycles[i].frames)
            if (StartsWith(f, "(beam ")) {
                beamCycles.push_back(static_cast<int>(i));
                EXPECT_EQ(f, "(beam -2 1 0)");
                log += "  " + std::to_string(i) + ": " + f + " then \"" + play.cycles[i].command + "\"\n";
            }
    ASSERT_EQ(beamCycles.size(), 5u);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(beamCycles[k], beamCycles[0] + k);

    log += "printed lines up to the first WALK_PERIOD line:\n";
    bool walked = false;
    for (std::size_t i = 0; i < play.cycles.size() && !walked; ++i)
        for (const std::string& line : Lines(play.cycles[i].output)) {
            log += "  [" + std::to_string(i) + "] " + line + "\n";
            if (StartsWith(line, "WALK_PERIOD")) {
                walked = true;
                break;
            }
        }
    EXPECT_TRUE(walked);
    std::cout << log;
}

} // namespace
