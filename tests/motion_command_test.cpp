// Joint control slots, the joint command text, number formatting, the
// whole-body frame, the beams, the reset of the motion layer and the robot
// types' own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "acthandle.h"
#include "connection.h"
#include "motiontables.h"
#include "testpeer.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

class MotionCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
    }
};

std::string StreamText(double d) {
    std::ostringstream os;
    os << d;
    return os.str();
}

} // namespace

TEST_F(MotionCommand, SlotsCarryEffectorNamesInJointOrder) {
    const char* names[22] = {"he1",  "he2",  "lae1", "rae1", "lae2", "rae2", "lae3", "rae3",
                             "lae4", "rae4", "lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
                             "lle4", "rle4", "lle5", "rle5", "lle6", "rle6"};
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(ACT.HJControl[i].sName, names[i]);
        EXPECT_EQ(ACT.HJControl[i].fAngle, 0);
        EXPECT_FALSE(ACT.HJControl[i].bCtrled);
        EXPECT_FALSE(ACT.HJControl[i].bChanged);
    }
}

TEST_F(MotionCommand, NumbersAreWrittenAsADefaultStream) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.85, "1.85"},          {-0.37, "-0.37"},           {0.0123456789, "0.0123457"},
        {0.00001, "1e-05"},      {0.000012345, "1.2345e-05"}, {-12.3456789, "-12.3457"},
        {123456789, "1.23457e+08"}, {-0.0, "-0"},            {0, "0"},
        {100000, "100000"},      {1000000, "1e+06"},         {0.0001, "0.0001"},
        {-2.5, "-2.5"},          {30, "30"},                 {0.30000000000000004, "0.3"},
        {999999.5, "1e+06"},     {-1e-300, "-1e-300"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNumber(c.value), c.text) << c.text;
        EXPECT_EQ(FormatNumber(c.value), StreamText(c.value)) << c.text;
    }
    // A sweep of magnitudes and signs, byte for byte against the stream.
    for (int e = -12; e <= 12; ++e) {
        for (double m : {1.0, 1.23456789, 9.9999996, 5.55555549, 3.0000004}) {
            double v = m * std::pow(10.0, e);
            EXPECT_EQ(FormatNumber(v), StreamText(v));
            EXPECT_EQ(FormatNumber(-v), StreamText(-v));
        }
    }
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity()),
              StreamText(std::numeric_limits<double>::infinity()));
}

TEST_F(MotionCommand, AdjustHJToleranceIsStrict) {
    wm.m_HJ[JID_LLEG_3].fAngle = 29; // exactly 1 from 30
    EXPECT_TRUE(ACT.AdjustHJ(JID_LLEG_3, 30, 0.1, 1));
    EXPECT_FALSE(ACT.HJControl[JID_LLEG_3].bCtrled);
    EXPECT_EQ(ACT.MakeCommand(), "");

    wm.m_HJ[JID_LLEG_3].fAngle = 28.5;
    EXPECT_FALSE(ACT.AdjustHJ(JID_LLEG_3, 30, 0.1, 1));
    EXPECT_TRUE(ACT.HJControl[JID_LLEG_3].bCtrled);
    EXPECT_DOUBLE_EQ(ACT.HJControl[JID_LLEG_3].fAngle, 0.15);
    EXPECT_EQ(ACT.MakeCommand(), "(lle3 0.15)");
}

TEST_F(MotionCommand, LaterWriteWinsAndWithinToleranceDoesNotUndo) {
    wm.m_HJ[JID_RLEG_6].fAngle = 2;
    ACT.AdjustHJ(JID_RLEG_6, 0, 0.05, 1);   // writes -0.1
    ACT.AdjustHJ(JID_RLEG_6, 2.5, 0.05, 1); // within tolerance: nothing
    EXPECT_EQ(ACT.MakeCommand(), "(rle6 -0.1)");

    ACT.ClearControl();
    ACT.AdjustHJ(JID_RLEG_6, 0, 0.05, 1);   // -0.1
    ACT.AdjustHJ(JID_RLEG_6, -2.3, 0.05, 1); // -0.215 replaces it
    EXPECT_EQ(ACT.MakeCommand(), "(rle6 -0.215)");
}

TEST_F(MotionCommand, StoppedJointGetsOneZeroThenNothing) {
    ACT.AdjustHJ(JID_HEAD_1, -0.37, 1, 0);
    ACT.AdjustHJ(JID_LARM_1, 1.85, 1, 0);
    ACT.AdjustHJ(JID_RLEG_6, 3, 1, 0);
    EXPECT_EQ(ACT.MakeCommand(), "(he1 -0.37)(lae1 1.85)(rle6 3)");

    ACT.ClearControl();
    EXPECT_FALSE(ACT.HJControl[JID_HEAD_1].bCtrled);
    EXPECT_EQ(ACT.HJControl[JID_HEAD_1].fAngle, 0);
    EXPECT_TRUE(ACT.HJControl[JID_HEAD_1].bChanged); // left alone by ClearControl
    ACT.AdjustHJ(JID_HEAD_1, -0.37, 1, 0);
    ACT.AdjustHJ(JID_LARM_1, 1.85, 1, 0);
    EXPECT_EQ(ACT.MakeCommand(), "(he1 -0.37)(lae1 1.85)(rle6 0)");

    ACT.ClearControl();
    EXPECT_EQ(ACT.MakeCommand(), "(he1 0)(lae1 0)");
    ACT.ClearControl();
    EXPECT_EQ(ACT.MakeCommand(), "");
    ACT.ClearControl();
    EXPECT_EQ(ACT.MakeCommand(), "");
}

TEST_F(MotionCommand, DoActionDrivesTwentyJointsInOrderAndLeavesTheHead) {
    // Distinct targets 2..40 in argument order, all joints at 0, gain 1.
    ACT.DoAction(2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 1);
    // argument -> joint: laj1..4, raj1..4, llj1..6, rlj1..6
    EXPECT_EQ(ACT.MakeCommand(),
              "(lae1 2)(rae1 10)(lae2 4)(rae2 12)(lae3 6)(rae3 14)(lae4 8)(rae4 16)"
              "(lle1 18)(rle1 30)(lle2 20)(rle2 32)(lle3 22)(rle3 34)(lle4 24)(rle4 36)"
              "(lle5 26)(rle5 38)(lle6 28)(rle6 40)");
    // Tolerance 1: a target exactly 1 away drives nothing.
    ACT.ClearControl();
    ACT.DoAction(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 2);
    for (int i = 0; i < 22; ++i) EXPECT_FALSE(ACT.HJControl[i].bCtrled) << i;
}

// ---- beams -----------------------------------------------------------------

namespace {

// The global connection linked to an in-process peer; every cycle of a test
// ends with a marker frame, so the frames between two markers are exactly
// what one cycle sent.
class MotionBeam : public MotionCommand {
protected:
    static TestPeer* peer;

    static void SetUpTestSuite() {
        peer = new TestPeer();
        ASSERT_TRUE(peer->Listening());
        connection.SetHostIP("127.0.0.1");
        connection.SetHostPort(peer->Port());
        ASSERT_TRUE(connection.Connect());
        ASSERT_TRUE(peer->Accept(5000));
    }
    static void TearDownTestSuite() {
        connection.CloseConnection();
        delete peer;
        peer = nullptr;
    }

    // Frames sent since the last marker.
    std::vector<std::string> EndCycle() {
        connection.SendMsg(std::string("(mark)"));
        std::vector<std::string> frames;
        std::string text;
        while (peer->ReadFrame(text, 5000) && text != "(mark)") frames.push_back(text);
        return frames;
    }
};

TestPeer* MotionBeam::peer = nullptr;

} // namespace

TEST_F(MotionBeam, BeamSendsAtOnceWithDefaultNumbers) {
    ACT.Beam(Vector(-2, 1, 0));
    EXPECT_EQ(EndCycle(), std::vector<std::string>{"(beam -2 1 0)"});
    ACT.Beam(Vector(-2.5, 0.5, 0));
    ACT.Beam(Vector(-11.7, 0, 0.0000123));
    EXPECT_EQ(EndCycle(), (std::vector<std::string>{"(beam -2.5 0.5 0)", "(beam -11.7 0 1.23e-05)"}));
}

TEST_F(MotionBeam, CountedBeamSendsOnePerCall) {
    Vector v(-3, 0, 0);
    EXPECT_TRUE(ACT.Beam(v, 0, false)); // nothing to send
    EXPECT_TRUE(ACT.Beam(v, -2, false));
    EXPECT_TRUE(EndCycle().empty());

    EXPECT_FALSE(ACT.Beam(v, 3, false));
    EXPECT_EQ(ACT.iBeamedNum, 1);
    EXPECT_FALSE(ACT.Beam(v, 3, false));
    EXPECT_TRUE(ACT.Beam(v, 3, false));
    EXPECT_EQ(ACT.iBeamedNum, 0);
    EXPECT_EQ(EndCycle().size(), 3u);

    EXPECT_FALSE(ACT.Beam(v, 3, false));
    EXPECT_TRUE(ACT.Beam(v, 3, true)); // clear: nothing sent
    EXPECT_EQ(ACT.iBeamedNum, 0);
    EXPECT_EQ(EndCycle().size(), 1u);
}

TEST_F(MotionBeam, DelayedSeriesAtTwoHundredthsPerCycle) {
    Vector v(-1, 2, 0);
    std::vector<int> beamsPerCycle;
    std::vector<bool> results;
    for (int k = 0; k <= 30; ++k) {
        wm.m_dServerTime = k / 50.0; // the value the parser reads from "0.00", "0.02", ...
        results.push_back(ACT.BeamAfterDelay(v, 10, 5, false));
        beamsPerCycle.push_back(static_cast<int>(EndCycle().size()));
    }
    // No beam below 0.10 s, then one in each of five cycles, true with the fifth.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(beamsPerCycle[k], 0) << k;
        EXPECT_FALSE(results[k]) << k;
    }
    for (int k = 5; k <= 9; ++k) {
        EXPECT_EQ(beamsPerCycle[k], 1) << k;
        EXPECT_EQ(results[k], k == 9) << k;
    }
    // The next call starts a new series from server time 0.20: nothing again
    // until its delay has passed, then five more beams.
    int second = 0;
    for (int k = 10; k <= 30; ++k) {
        if (k < 15) {
            EXPECT_EQ(beamsPerCycle[k], 0) << k;
        }
        second += beamsPerCycle[k];
    }
    EXPECT_EQ(second, 10); // two further complete series
}

TEST_F(MotionBeam, ZeroDelaySingleBeamIsDoneInItsFirstCall) {
    wm.m_dServerTime = 0;
    EXPECT_TRUE(ACT.BeamAfterDelay(Vector(-2, 0, 0), 0, 1, false));
    EXPECT_EQ(EndCycle(), std::vector<std::string>{"(beam -2 0 0)"});
    EXPECT_EQ(ACT.dTime, 0);
}

TEST_F(MotionBeam, ClearAllInTheMiddleOfASeriesRestartsIt) {
    Vector v(-4, 1, 0);
    int k = 0;
    int beams = 0;
    // Run until two beams have gone out.
    for (; beams < 2; ++k) {
        wm.m_dServerTime = 100 + k / 50.0;
        EXPECT_FALSE(ACT.BeamAfterDelay(v, 10, 5, false));
        beams += static_cast<int>(EndCycle().size());
    }
    ACT.ClearAll();
    EXPECT_EQ(ACT.dTime, 0);
    EXPECT_EQ(ACT.iBeamedNum, 0);
    // The next series waits its full delay and sends its full count.
    double start = 100 + k / 50.0;
    int sent = 0;
    bool done = false;
    for (; !done; ++k) {
        wm.m_dServerTime = 100 + k / 50.0;
        done = ACT.BeamAfterDelay(v, 10, 5, false);
        int n = static_cast<int>(EndCycle().size());
        if (wm.m_dServerTime < start + 0.1 - 1e-9) {
            EXPECT_EQ(n, 0);
        }
        sent += n;
        ASSERT_LT(k, 100);
    }
    EXPECT_EQ(sent, 5);
}

TEST_F(MotionBeam, BrokenOffSeriesContinuesWithOldStartAndCount) {
    Vector v(-4, 1, 0);
    wm.m_dServerTime = 10;
    EXPECT_FALSE(ACT.BeamAfterDelay(v, 10, 5, false)); // dTime 10.1
    wm.m_dServerTime = 10.2;
    EXPECT_FALSE(ACT.BeamAfterDelay(v, 10, 5, false)); // first beam
    EXPECT_EQ(EndCycle().size(), 1u);
    // Much later, without a clear: no new delay, the count goes on.
    wm.m_dServerTime = 50;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(ACT.BeamAfterDelay(v, 10, 5, false));
    EXPECT_TRUE(ACT.BeamAfterDelay(v, 10, 5, false));
    EXPECT_EQ(EndCycle().size(), 4u);
}

// ---- ClearAll ----------------------------------------------------------------

TEST_F(MotionCommand, ClearAllResetsSpeedsCounterAndKickFlagOnly) {
    ACT.Walk_speedL = 30;
    ACT.Walk_speedR = 30;
    ACT.WalkBackEx_speed = 0.3;
    ACT.WalkSmall_speedL = 20;
    ACT.WalkSmall_speedR = 20;
    ACT.WalkBackSmall_speed = 0.2;
    ACT.StaticWalk_i = 3;
    ACT.StaticWalk_bStarted = true;
    ACT.iBeamedNum = 2;
    ACT.dTime = 5;
    wm.m_bIsKicking = true;
    timer.SetTimer(17);
    ACT.AdjustHJ(JID_LLEG_4, -70, 0.1, 1);

    ACT.ClearAll();
    EXPECT_EQ(ACT.iBeamedNum, 0);
    EXPECT_EQ(ACT.dTime, 0);
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_EQ(ACT.Walk_speedR, 10);
    EXPECT_EQ(ACT.WalkBackEx_speed, 0.1);
    EXPECT_FALSE(timer.IsTimerRun());
    EXPECT_EQ(timer.GetTime(), 0);
    EXPECT_FALSE(wm.m_bIsKicking);
    // untouched
    EXPECT_EQ(ACT.WalkSmall_speedL, 20);
    EXPECT_EQ(ACT.WalkSmall_speedR, 20);
    EXPECT_EQ(ACT.WalkBackSmall_speed, 0.2);
    EXPECT_EQ(ACT.StaticWalk_i, 3);
    EXPECT_TRUE(ACT.HJControl[JID_LLEG_4].bCtrled);
    EXPECT_EQ(ACT.MakeCommand(), "(lle4 -7)");
}

namespace {

// The robot types' own tables against the standard ones, played call by call.
class RobotTypeTables : public ::testing::Test {
protected:
    void SetUp() override {
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
        for (HJInfo& j : wm.m_HJ) j.fAngle = 7;
    }

    // The command of one call that reads the count c, from fresh slots.
    std::string AtCount(long c, const std::function<bool()>& f) {
        for (HJCtrl& h : ACT.HJControl) {
            h.bCtrled = false;
            h.bChanged = false;
            h.fAngle = 0;
        }
        timer.SetTimer(c);
        f();
        return ACT.MakeCommand();
    }
};

// Joint name -> speed of a command text.
std::map<std::string, double> Speeds(const std::string& cmd) {
    std::map<std::string, double> m;
    size_t p = 0;
    while ((p = cmd.find('(', p)) != std::string::npos) {
        size_t sp = cmd.find(' ', p);
        size_t e = cmd.find(')', p);
        m[cmd.substr(p + 1, sp - p - 1)] = std::stod(cmd.substr(sp + 1, e - sp - 1));
        p = e;
    }
    return m;
}

typedef std::function<bool()> MotionCall;

} // namespace

// ---- robot types' own tables ------------------------------------------------------

// Each robot type plays its own table where it has one and the motion's own
// table everywhere else; the standard robot (type -1) and type 0 play none.
TEST_F(RobotTypeTables, RobotTypesPlayTheirOwnTablesOnly) {
    struct Case {
        MotionCall call;
        const MotionTable* pBase;
        const MotionTable* pType1;
        const MotionTable* pType4;
    };
    const MotionTables& m = Motions();
    const Case cases[] = {
        {[] { return ACT.SteadyKickRight(); }, &m.SteadyKickRight, &m.SteadyKickRight_ArmsForward,
         &m.SteadyKickRight_ArmsForward},
        {[] { return ACT.SteadyKickLeft(); }, &m.SteadyKickLeft, &m.SteadyKickLeft_ArmsForward,
         &m.SteadyKickLeft_ArmsForward},
        {[] { return ACT.Climb_FaceDown(); }, &m.Climb_FaceDown, &m.Climb_FaceDown_Type1, &m.Climb_FaceDown},
        {[] { return ACT.Climb_FaceUp(); }, &m.Climb_FaceUp, &m.Climb_FaceUp, &m.Climb_FaceUp},
        {[] { return ACT.PrepareToGetUp(); }, &m.PrepareToGetUp, &m.PrepareToGetUp, &m.PrepareToGetUp},
    };
    const int types[] = {-1, 0, 1, 2, 3, 4};
    for (const Case& c : cases) {
        for (int type : types) {
            const MotionTable& want = type == 1 ? *c.pType1 : type == 4 ? *c.pType4 : *c.pBase;
            for (long n = 0; n <= c.pBase->lEnd; n += 3) {
                wm.m_iRobotType = -1;
                std::string expected = AtCount(n, [&] { return ACT.PlayMotion(want, 0, nullptr, nullptr); });
                wm.m_iRobotType = type;
                if (type == 4) expected += "(lle7 0)(rle7 0)"; // the toes, at rest at their target
                EXPECT_EQ(AtCount(n, c.call), expected) << want.sName << " type " << type << " count " << n;
            }
        }
    }
}

// The play profile's tables replace the steady kicks on the standard robot (types -1 and 0)
// only; a robot type keeps its own table or the base one, and without the profile nothing
// changes. The fast walk is played with --gait=fast only, on the standard robot. The kicks
// and the walk through ActHandle play what ForPlayer and WalkFor pick.
TEST_F(RobotTypeTables, TheProfileKicksItsOwnKickAndTheFastGaitWalksTheFastWalk) {
    const MotionTables& m = Motions();
    struct Case {
        const MotionTable* pBase;
        int iType;
        bool bMatch;
        const MotionTable* pWant;
    };
    const Case cases[] = {
        {&m.Walk, -1, true, &m.Walk}, // the profile walks the standard walk
        {&m.SteadyKickRight, 0, true, &m.SteadyKickRight_Match},
        {&m.SteadyKickLeft, -1, true, &m.SteadyKickLeft_Match},
        {&m.SteadyKickLeft, 0, false, &m.SteadyKickLeft},
        {&m.SteadyKickRight, 1, true, &m.SteadyKickRight_ArmsForward},
        {&m.SteadyKickRight, 3, true, &m.SteadyKickRight},
        {&m.Climb_FaceUp, 0, true, &m.Climb_FaceUp},
        {&m.TurnLeft, -1, true, &m.TurnLeft},
        {&m.TurnRight, 0, true, &m.TurnRight_Match},
        {&m.TurnRight, 0, false, &m.TurnRight},
        {&m.TurnRight, 2, true, &m.TurnRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&ForPlayer(*c.pBase, c.iType, c.bMatch), c.pWant)
            << c.pBase->sName << " type " << c.iType << (c.bMatch ? " profile" : "");
    EXPECT_EQ(&WalkFor(-1, false, false), &m.Walk);
    EXPECT_EQ(&WalkFor(-1, true, false), &m.Walk_Fast);
    EXPECT_EQ(&WalkFor(0, true, false), &m.Walk_Fast);
    EXPECT_EQ(&WalkFor(2, true, false), &m.Walk);
    EXPECT_EQ(&WalkFor(-1, false, true), &m.Walk_Match);
    EXPECT_EQ(&WalkFor(0, false, true), &m.Walk_Match);
    EXPECT_EQ(&WalkFor(0, true, true), &m.Walk_Fast);
    EXPECT_EQ(&WalkFor(3, false, true), &m.Walk);
    EXPECT_EQ(m.SteadyKickLeft_Match.variants.size(), 1u);
    EXPECT_TRUE(m.SteadyKickLeft_Match.variants[0].bMirror); // the exact mirror of the right kick
    // The profile's right turn: the left turn with every row on the twin joint, rolls negated.
    const MotionTable& l = m.TurnLeft;
    const MotionTable& r = m.TurnRight_Match;
    auto twin = [](int j) { return j < JID_LARM_1 ? j : j ^ 1; };
    ASSERT_EQ(r.frames.size(), l.frames.size());
    for (size_t f = 0; f < l.frames.size(); f++) {
        ASSERT_EQ(r.frames[f].rows.size(), l.frames[f].rows.size());
        for (size_t k = 0; k < l.frames[f].rows.size(); k++) {
            EXPECT_EQ(r.frames[f].rows[k].iJoint, twin(l.frames[f].rows[k].iJoint));
            EXPECT_EQ(r.frames[f].rows[k].dGain, l.frames[f].rows[k].dGain);
        }
    }
    EXPECT_EQ(r.variants.size(), l.variants.size());
    const MotionCall calls[] = {[] { return ACT.SteadyKickRight(); }, [] { return ACT.Walk(0, false); }};
    const MotionTable* tables[] = {&m.SteadyKickRight_Match, &m.Walk_Fast};
    for (int k = 0; k < 2; k++) {
        for (long n = 0; n <= tables[k]->lEnd; n += 5) {
            wm.m_iRobotType = -1;
            wm.m_bMatchStyle = k == 0;
            wm.m_bFastGait = k == 1;
            ACT.Walk(0, true);
            std::string expected = AtCount(n, [&] {
                return ACT.PlayMotion(*tables[k], 0, &ACT.Walk_speedL, &ACT.Walk_speedR);
            });
            ACT.Walk(0, true);
            EXPECT_EQ(AtCount(n, calls[k]), expected) << tables[k]->sName << " count " << n;
            wm.m_bMatchStyle = wm.m_bFastGait = false;
        }
    }
}

// The fast walk's steering rows play for the steering arguments alone: its stop (argument 10)
// plays what walking straight plays, where the built-in walk's stop steers left as its
// argument 1 does.
TEST_F(RobotTypeTables, TheFastWalksStopDoesNotSteer) {
    auto at = [this](const MotionTable& t, int arg) {
        return AtCount(4, [&] {
            double l = 20, r = 20;
            return ACT.PlayMotion(t, arg, &l, &r);
        });
    };
    const MotionTable& fast = Motions().Walk_Fast;
    EXPECT_EQ(at(fast, 10), at(fast, 0));
    EXPECT_NE(at(fast, 1), at(fast, 0));
    EXPECT_NE(at(fast, -1), at(fast, 0));
    EXPECT_NE(at(fast, 1), at(fast, -1));
    // The heading hold's fine lean (2 and -2) lies between going straight and its firm lean
    // (3 and -3).
    for (const char* joint : {"lle6", "rle6"}) {
        auto lean = [&](int arg) { return Speeds(at(fast, arg))[joint]; };
        EXPECT_LT(lean(0), lean(2)) << joint;
        EXPECT_LT(lean(2), lean(3)) << joint;
        EXPECT_GT(lean(0), lean(-2)) << joint;
        EXPECT_GT(lean(-2), lean(-3)) << joint;
    }
    const MotionTable& walk = Motions().Walk;
    EXPECT_EQ(at(walk, 10), at(walk, 1));
    EXPECT_NE(at(walk, 10), at(walk, 0));
}

// The fast walk's ankle rolls ease in: going straight and in the heading hold's leans they move
// at half the built-in walk's gain; the skills' steering (1 and -1) keeps the built-in gain.
TEST_F(RobotTypeTables, TheFastWalksHoldEasesItsAnkleRollsIn) {
    const MotionTable& walk = Motions().Walk;
    double dBuiltIn = 0;
    for (const MotionRow& r : walk.everyCall)
        if (r.iJoint == JID_LLEG_6 && r.iCond == COND_ALWAYS) dBuiltIn = r.dGain;
    ASSERT_GT(dBuiltIn, 0);
    int iRows = 0;
    for (const MotionRow& r : Motions().Walk_Fast.everyCall) {
        if (r.iJoint != JID_LLEG_6 && r.iJoint != JID_RLEG_6) continue;
        ++iRows;
        const bool bSkills = r.iCond == COND_ARG_EQUALS && (r.iCondArg == 1 || r.iCondArg == -1);
        EXPECT_DOUBLE_EQ(r.dGain, bSkills ? dBuiltIn : dBuiltIn / 2) << r.iJoint << " if " << r.iCondArg;
    }
    EXPECT_EQ(iRows, 14); // straight, and 1, -1, 2, -2, 3, -3, for both ankles
}

// The profile's walk walks straight as the built-in walk does, steers with rows of its own for
// the steering arguments 1 and -1, and does not lean in its stop (argument 10), where the
// built-in walk leans left as in steering left. The agent plays it under the profile alone.
TEST_F(RobotTypeTables, TheProfilesWalkSteersWithItsOwnRowsAndStopsUpright) {
    auto at = [this](const MotionTable& t, int arg, long n) {
        return AtCount(n, [&] {
            double l = 20, r = 20;
            return ACT.PlayMotion(t, arg, &l, &r);
        });
    };
    const MotionTable& walk = Motions().Walk;
    const MotionTable& match = Motions().Walk_Match;
    for (long n : {1L, 4L, 7L, 10L}) {
        EXPECT_EQ(at(match, 0, n), at(walk, 0, n)) << n;
        EXPECT_EQ(at(match, 10, n), at(match, 0, n)) << n;
        EXPECT_NE(at(match, 1, n), at(walk, 1, n)) << n;
        EXPECT_NE(at(match, -1, n), at(walk, -1, n)) << n;
        EXPECT_NE(at(match, 1, n), at(match, -1, n)) << n;
    }
    const MotionCall walkCall = [] { return ACT.Walk(1, false); };
    for (bool bMatch : {false, true}) {
        wm.m_iRobotType = -1;
        wm.m_bMatchStyle = bMatch;
        ACT.Walk(0, true);
        std::string expected = AtCount(4, [&] {
            return ACT.PlayMotion(bMatch ? match : walk, 1, &ACT.Walk_speedL, &ACT.Walk_speedR);
        });
        ACT.Walk(0, true);
        EXPECT_EQ(AtCount(4, walkCall), expected) << (bMatch ? "profile" : "standard");
    }
    wm.m_bMatchStyle = false;
}

// The fast walk going straight holds its heading: the gyro turns the torso's attitude cycle
// by cycle; beyond 1 degree of turn the walk leans gently back (left turn: -2), beyond 3
// degrees firmly (-3). A
// steering or slowing caller, a gap of more than 0.1 s and a cleared walk start it again; a
// missed cycle is turned through.
TEST_F(RobotTypeTables, TheFastWalkGoingStraightSteersBackToItsHeading) {
    wm.m_bFastGait = true;
    wm.m_Gyro.dx = wm.m_Gyro.dy = 0;
    struct Case {
        double time, yawRate;
        int arg, want;
        double turn;
    };
    const Case cases[] = {
        {1.00, 30, 0, 0, 0},     // the first call only starts the sum
        {1.02, 30, 0, 0, 0.6},
        {1.04, 30, 0, -2, 1.2},  // turned left beyond 1 degree: lean gently right
        {1.06, 100, 0, -3, 3.2}, // beyond 3 degrees: lean firmly right
        {1.08, -220, 0, 2, -1.2}, // and back the other way
        {1.10, 0, 1, 1, 0},      // the caller steers: its steering, and the sum starts again
        {1.12, 30, 0, 0, 0.6},
        {1.16, 30, 0, -2, 1.8},  // one cycle missed: the rate read after it counts for both
        {1.16, 30, 0, -2, 1.8},  // a second call in the same cycle turns nothing
        {1.30, 30, 0, 0, 0},     // 0.14 s without a call starts it again
        {1.32, 30, 10, 10, 0},   // the slowing step passes as it is
        {1.34, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        wm.m_dServerTime = c.time;
        wm.m_Gyro.dz = c.yawRate;
        EXPECT_EQ(ACT.HoldWalkHeading(c.arg), c.want) << "at " << c.time;
        EXPECT_NEAR(ACT.dWalkTurn, c.turn, 1e-6) << "at " << c.time;
    }
    ACT.Walk(0, true);
    EXPECT_EQ(ACT.dWalkTurn, 0);
    EXPECT_EQ(ACT.dWalkLastCall, -1);
    // Without the fast gait (with the profile too) the walk plays its argument as it is.
    wm.m_bFastGait = false;
    wm.m_bMatchStyle = true;
    wm.m_dServerTime = 2;
    EXPECT_EQ(AtCount(0, [] { return ACT.Walk(0, false); }),
              AtCount(0, [] { return ACT.PlayMotion(Motions().Walk, 0, &ACT.Walk_speedL, &ACT.Walk_speedR); }));
}

// A torso rolled to one side turns about an axis that is not its own z: the heading hold
// follows the turn through all three rates. Rolled 20 degrees, a turn of 10 degrees about
// the vertical shows only 9.4 degrees on the yaw rate alone.
TEST_F(RobotTypeTables, TheFastWalksHeadingHoldSeesATurnOfATiltedTorso) {
    wm.m_bFastGait = true;
    const double kRoll = 20, kRate = 25, kDeg = pi / 180;
    double t = 5;
    const auto Call = [&](double dx, double dy, double dz) {
        wm.m_dServerTime = t;
        t += 0.02;
        wm.m_Gyro.dx = dx;
        wm.m_Gyro.dy = dy;
        wm.m_Gyro.dz = dz;
        ACT.HoldWalkHeading(0);
    };
    Call(0, 0, 0);
    for (int i = 0; i < 20; ++i) Call(0, kRoll / 20 / 0.02, 0); // roll to the right about the forward axis
    EXPECT_NEAR(ACT.dWalkTurn, 0, 1e-6);
    // The vertical in body axes is (-sin, 0, cos) of the roll: 20 cycles of 25 deg/s about it.
    for (int i = 0; i < 20; ++i) Call(-kRate * std::sin(kRoll * kDeg), 0, kRate * std::cos(kRoll * kDeg));
    EXPECT_NEAR(ACT.dWalkTurn, 10, 0.01);
    for (int i = 0; i < 20; ++i) Call(0, -kRoll / 20 / 0.02, 0); // and upright again
    EXPECT_NEAR(ACT.dWalkTurn, 10, 0.01);
    ACT.Walk(0, true);
}

// The robot types' tables differ from the standard ones only where they are meant to:
// the kick in the arms of its last frame, the climb in the gains of the legs'
// pitch joints while rising.
TEST_F(RobotTypeTables, TypeTablesChangeOnlyTheirLastFrames) {
    struct Case {
        const MotionTable* pBase;
        const MotionTable* pVariant;
        long from; // first count of the changed frame
        std::vector<std::string> changed;
    };
    const MotionTables& m = Motions();
    const Case cases[] = {
        {&m.SteadyKickRight, &m.SteadyKickRight_ArmsForward, 141, {"lae1", "rae1"}},
        {&m.Climb_FaceDown, &m.Climb_FaceDown_Type1, 101, {"lle3", "rle3", "lle4", "rle4", "lle5", "rle5"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.pVariant->lEnd, c.pBase->lEnd);
        bool bDiffers = false;
        for (long n = 0; n <= c.pBase->lEnd; ++n) {
            auto base = Speeds(AtCount(n, [&] { return ACT.PlayMotion(*c.pBase, 0, nullptr, nullptr); }));
            auto variant = Speeds(AtCount(n, [&] { return ACT.PlayMotion(*c.pVariant, 0, nullptr, nullptr); }));
            for (const auto& kv : base) {
                bool bMayDiffer = n >= c.from && std::find(c.changed.begin(), c.changed.end(), kv.first) != c.changed.end();
                if (!bMayDiffer) EXPECT_EQ(variant[kv.first], kv.second) << c.pVariant->sName << " " << n << " " << kv.first;
                else bDiffers |= variant[kv.first] != kv.second;
            }
            EXPECT_EQ(variant.size(), base.size()) << c.pVariant->sName << " " << n;
        }
        EXPECT_TRUE(bDiffers) << c.pVariant->sName;
    }
}
