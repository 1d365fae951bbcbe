// Turning and walking skills driven cycle by cycle against a hand-made world
// model and the real motions.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "acthandle.h"
#include "msgparse.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

const double kPi = 3.1415926;

class SkillWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skill = Skill();
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
        SenseParse = MsgParse();
    }

    // One agent cycle: the joint slots are cleared and the shared counter
    // advances before the skill runs; what the call prints is kept in out.
    template <class F>
    bool Cycle(F&& f)
    {
        ACT.ClearControl();
        timer.CheckTimer();
        const bool wasRunning = timer.IsTimerRun();
        const long countBefore = timer.GetTime();
        std::ostringstream os;
        std::streambuf* old = std::cout.rdbuf(os.rdbuf());
        bool r = f();
        std::cout.rdbuf(old);
        out = os.str();
        // A motion ended in this call: the counter was stopped, or restarted by the next motion.
        ended = wasRunning && (!timer.IsTimerRun() || timer.GetTime() < countBefore);
        return r;
    }

    static bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

    // Sign of the ankle-roll steering of the forward gait in this cycle (the
    // joints are perceived at 0, so the straight rows leave them undriven).
    static int Steering()
    {
        const HJCtrl& c = ACT.HJControl[JID_LLEG_6];
        if (!c.bCtrled) return 0;
        return c.fAngle > 0 ? 1 : -1;
    }

    std::string out;
    bool ended = false;
};

TEST_F(SkillWalkTest, NormalizeAngWrapsInPlaceAndReturns)
{
    struct Case {
        double in, expect;
    } cases[] = {{540, 180}, {-540, -180}, {180, 180}, {-180, -180}, {190, -170}, {-190, 170}, {0, 0}, {725, 5}};
    for (const Case& c : cases) {
        double a = c.in;
        double r = skill.NormalizeAng(a);
        EXPECT_DOUBLE_EQ(r, c.expect) << c.in;
        EXPECT_DOUBLE_EQ(a, c.expect) << c.in;
    }
    // Huge and non-finite values come back at once inside the range.
    double huge = 1e300;
    EXPECT_LE(std::fabs(skill.NormalizeAng(huge)), 180);
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(skill.NormalizeAng(nan), 0);
    double inf = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(skill.NormalizeAng(inf), 0);
}

// TurnTo against a robot that turns by a fixed amount per finished step:
// records the kind of every step and the number of calls.
struct TurnCase {
    double dStartErr;  // wanted heading minus body heading at the start
    double dSmall;     // degrees a small step actually turns the robot
    double dLarge;     // degrees a large step turns it
    std::vector<int> steps; // iTurnType of each step, in order
};

class SkillTurnToTest : public SkillWalkTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(SkillTurnToTest, StepsTakenUntilDone)
{
    const TurnCase& tc = GetParam();
    const double dWanted = 30;
    wm.m_dBodyAng = dWanted - tc.dStartErr;
    std::vector<int> steps;
    int calls = 0;
    bool done = false;
    while (!done && calls < 2000) {
        done = Cycle([&] { return skill.TurnTo(dWanted, false); });
        ++calls;
        if (Has(out, "BodyAng")) {
            const int t = skill.m_TurnTo.iTurnType;
            steps.push_back(t);
            const double dStep = (std::abs(t) == 2) ? tc.dLarge : tc.dSmall;
            wm.m_dBodyAng += (t > 0) ? dStep : -dStep;
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(steps, tc.steps);
    // Each turning step takes 13 calls; the episode ends in the call that ends the last step.
    EXPECT_EQ(calls, 13 * static_cast<int>(tc.steps.size()));
    EXPECT_FALSE(timer.IsTimerRun());
    EXPECT_FALSE(skill.m_TurnTo.bFirstCheckOver);
    EXPECT_TRUE(skill.m_TurnTo.bTurnOnceOver);
    EXPECT_TRUE(skill.m_TurnTo.bUseSmallTurn);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SkillTurnToTest,
    ::testing::Values(
        // 4 degrees: one small step, which ends below 5 degrees.
        TurnCase{4, 0, 0, {1}},
        TurnCase{-4, 0, 0, {-1}},
        // 90 degrees: two small steps, large ones down to 6, then the one last small step.
        TurnCase{90, 6, 12, {1, 1, 2, 2, 2, 2, 2, 2, 1, -1}},
        // 7 degrees and a robot that does not turn: the step ending between 5 and 10
        // is followed by exactly one more step, whatever the error after it.
        TurnCase{7, 0, 0, {1, 1}},
        // 30 degrees (not above 40): small steps throughout.
        TurnCase{-30, 6, 12, {-1, -1, -1, -1, -1, -1}},
        // No error at all after the first step turns right (d = 0 counts as right).
        TurnCase{-4, -4, 0, {-1}}));

TEST_F(SkillWalkTest, TurnToWithinThreeDegreesReturnsAtOnce)
{
    wm.m_dBodyAng = 178;
    // -178 is 4 degrees away across the wrap, 2 degrees below it is -180 = 180.
    EXPECT_TRUE(Cycle([&] { return skill.TurnTo(-180, false); }));
    EXPECT_FALSE(timer.IsTimerRun());
    EXPECT_FALSE(skill.m_TurnTo.bFirstCheckOver);
    for (int i = 0; i < 22; ++i) EXPECT_FALSE(ACT.HJControl[i].bCtrled) << i;
    EXPECT_EQ(out, "");
}

TEST_F(SkillWalkTest, TurnToForDynamicWalkTurnsThenSquats)
{
    wm.m_dBodyAng = 0;
    int calls = 0;
    bool done = false;
    int squatLines = 0;
    while (!done && calls < 500) {
        done = Cycle([&] { return skill.TurnToForDynamicWalk(4, false); });
        ++calls;
        if (Has(out, "Squat over")) ++squatLines;
    }
    ASSERT_TRUE(done);
    // One turning step (13 calls); the squat starts in the call that ends it and takes 31 calls.
    EXPECT_EQ(calls, 12 + 31);
    EXPECT_EQ(squatLines, 1);
    EXPECT_FALSE(skill.m_TurnToForDynamicWalk.bTurnOver);
}

TEST_F(SkillWalkTest, WalkToForwardNearTargetFinishesAtOnce)
{
    wm.m_vSelfPos = Vector(1, 1, 0.35);
    ACT.Walk_speedL = 30;
    ACT.Walk_speedR = 30;
    EXPECT_TRUE(Cycle([&] { return skill.WalkToForward(Vector(1.05, 1, 0), false); }));
    EXPECT_EQ(out, std::string(43, '*') + std::string(18, ' ') + "\n");
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_EQ(ACT.Walk_speedR, 10);
    EXPECT_FALSE(timer.IsTimerRun());
    for (int i = 0; i < 22; ++i) EXPECT_FALSE(ACT.HJControl[i].bCtrled) << i;
}

TEST_F(SkillWalkTest, ClearsPrintTheirEndLines)
{
    std::string line43 = std::string(43, '*') + std::string(18, ' ') + "\n";
    std::string line76 = std::string(76, '*') + "\n";
    EXPECT_TRUE(Cycle([&] { return skill.WalkToForward(Vector(5, 5, 0), true); }));
    EXPECT_EQ(out, line43);
    EXPECT_TRUE(Cycle([&] { return skill.WalkToForwardEx(Vector(), Vector(5, 5, 0), 0, true); }));
    EXPECT_EQ(out, line76);
    EXPECT_TRUE(Cycle([&] { return skill.WalkToBack(Vector(5, 5, 0), true); }));
    EXPECT_EQ(out, line76);
}

// A walk 3 m long, 25 degrees off the heading, against a robot that moves
// smoothly during its steps: a small turning step turns it 6 degrees, a
// forward step carries it dStepLen along its heading and a steered step turns
// it 4 degrees more. After the first forward step a push turns it 16 degrees
// to the left, so that the walk has to steer. Trace letters, one per finished
// motion: T turning step, S squat, W forward step (+ steering left, - right,
// 0 straight), C closing step, L slowing gait cycle.
struct WalkCase {
    double dStepLen;
    std::string trace;
};

class SkillWalkToForwardTest : public SkillWalkTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SkillWalkToForwardTest, TurnSettleWalkCloseStop)
{
    const WalkCase& wc = GetParam();
    const Vector vTarget(3 * std::cos(25 * kPi / 180), 3 * std::sin(25 * kPi / 180), 0);
    wm.m_vSelfPos = Vector(0, 0, 0.35);
    wm.m_dBodyAng = 0;

    std::string trace;
    int steer = 0;
    bool pushed = false;
    bool done = false;
    int calls = 0;
    while (!done && calls < 3000) {
        const Skill::WalkToForwardState before = skill.m_WalkToForward;
        const bool turning = before.bNeedCheckTurn ? false : (before.bNeedTurn && !before.bTurnOver);
        done = Cycle([&] { return skill.WalkToForward(vTarget, false); });
        ++calls;
        const bool approach = !before.bNeedEnd && !before.bDoLastAct && !turning &&
                              !(before.bNeedDelay && !before.bDelayOver);
        if (skill.m_WalkToForward.bNeedTurn || turning) {
            wm.m_dBodyAng += (skill.m_TurnTo.iTurnType > 0 ? 6.0 : -6.0) / 13;
        } else if (approach || before.bNeedEnd) {
            if (Steering() != 0) steer = Steering();
            double h = wm.m_dBodyAng * kPi / 180;
            wm.m_vSelfPos = wm.m_vSelfPos + Vector(wc.dStepLen / 13 * std::cos(h), wc.dStepLen / 13 * std::sin(h), 0);
        }
        if (!ended) continue;
        if (Has(out, "BodyAng")) {
            trace += "T";
        } else if (Has(out, "Squat over")) {
            trace += "S";
        } else if (before.bDoLastAct) {
            trace += "L";
        } else if (before.bNeedEnd) {
            trace += "C";
        } else {
            trace += (steer > 0) ? "W+" : (steer < 0) ? "W-" : "W0";
            wm.m_dBodyAng += steer * 8;
            if (!pushed) {
                wm.m_dBodyAng += 16;
                pushed = true;
            }
        }
        steer = 0;
    }
    ASSERT_TRUE(done) << trace;
    EXPECT_EQ(trace, wc.trace);
    EXPECT_TRUE(Has(out, std::string(43, '*') + std::string(18, ' ') + "\n"));
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_FALSE(timer.IsTimerRun());
    EXPECT_TRUE(skill.m_WalkToForward.bNeedCheckTurn);
    EXPECT_EQ(skill.m_WalkToForward.iLastWalk, 2);
}

INSTANTIATE_TEST_SUITE_P(
    StepLengths, SkillWalkToForwardTest,
    ::testing::Values(WalkCase{0.3, "TTTTSW0W-W0W-W0W0W0W-W0CLLS"},
                      WalkCase{0.25, "TTTTSW0W-W0W-W0W0W0W0W0W0CCLLS"},
                      WalkCase{0.55, "TTTTSW0W-W-W-W-CLLS"}));

// Closing steps by the distance left at the first closing call: the walk goes
// straight at a target 3 m ahead, and once its last full step has ended under
// 0.6 m the caller hands it a target dLeft ahead of the robot (and a stuck
// robot: the closing steps do not move it).
class SkillWalkCloseTest : public SkillWalkTest, public ::testing::WithParamInterface<std::pair<double, int>> {};

TEST_P(SkillWalkCloseTest, ClosingStepsByDistance)
{
    const double dLeft = GetParam().first;
    wm.m_vSelfPos = Vector(0, 0, 0.35);
    wm.m_dBodyAng = 0;
    Vector vTarget(3, 0, 0);
    int closing = 0, slowing = 0, calls = 0;
    bool done = false, moved = false;
    while (!done && calls < 2000) {
        const Skill::WalkToForwardState before = skill.m_WalkToForward;
        done = Cycle([&] { return skill.WalkToForward(vTarget, false); });
        ++calls;
        if (ended && !before.bNeedEnd && !before.bDoLastAct && !moved) wm.m_vSelfPos.Vx += 0.3;
        if (ended && before.bNeedEnd) ++closing;
        if (ended && before.bDoLastAct && !Has(out, "Squat over")) ++slowing;
        if (skill.m_WalkToForward.bNeedEnd && !moved) {
            // Measured from the origin, so that the distance is exactly dLeft.
            wm.m_vSelfPos = Vector(0, 0, 0.35);
            vTarget = Vector(dLeft, 0, 0);
            moved = true;
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(closing, GetParam().second);
    // The gait ran at level 30, so the slowing step takes two gait cycles.
    EXPECT_EQ(slowing, 2);
}

INSTANTIATE_TEST_SUITE_P(Distances, SkillWalkCloseTest,
                         ::testing::Values(std::make_pair(0.1, 0), std::make_pair(0.19, 0), std::make_pair(0.2, 1),
                                           std::make_pair(0.39, 1), std::make_pair(0.4, 2), std::make_pair(0.59, 2),
                                           std::make_pair(0.8, 2)));

// The fast walk's slowing carries it about 1.5 m on: its walk to a point begins to end 1.4 m
// sooner than the built-in walk's, and counts its closing steps from there. The robot moves
// 0.3 m a gait cycle toward a target 5 m ahead.
TEST_F(SkillWalkTest, TheFastWalkBeginsToEndSooner)
{
    const struct {
        bool bFast;
        double dEndFrom; // the distance left at which the end begins, below it
        int iClosing; // 0.5 m left: two closing steps; 1.7 m, 0.3 m past the carry: one
    } cases[] = {{false, 0.6, 2}, {true, 2.0, 1}};
    for (const auto& c : cases) {
        SetUp();
        wm.m_bFastGait = c.bFast;
        wm.m_vSelfPos = Vector(0, 0, 0.35);
        wm.m_dBodyAng = 0;
        const Vector vTarget(5, 0, 0);
        double dLeftAtEnd = -1;
        int calls = 0;
        while (dLeftAtEnd < 0 && calls < 3000) {
            const Skill::WalkToForwardState before = skill.m_WalkToForward;
            Cycle([&] { return skill.WalkToForward(vTarget, false); });
            ++calls;
            wm.m_dServerTime += 0.02;
            if (skill.m_WalkToForward.bNeedEnd) dLeftAtEnd = 5 - wm.m_vSelfPos.Vx;
            else if (ended && !before.bNeedEnd) wm.m_vSelfPos.Vx += 0.3;
        }
        EXPECT_LT(dLeftAtEnd, c.dEndFrom) << c.bFast;
        EXPECT_GE(dLeftAtEnd, c.dEndFrom - 0.3) << c.bFast;
        Cycle([&] { return skill.WalkToForward(vTarget, false); });
        EXPECT_EQ(skill.m_WalkToForward.iLastWalk, c.iClosing) << c.bFast;
    }
    wm.m_bFastGait = false;
}

TEST_F(SkillWalkTest, WalkToForwardDeviationMakesACheckAndTurn)
{
    wm.m_vSelfPos = Vector(0, 0, 0.35);
    wm.m_dBodyAng = 0;
    const Vector vTarget(3, 0, 0);
    // Walk one full step straight ahead.
    int calls = 0;
    while (calls < 13) {
        Cycle([&] { return skill.WalkToForward(vTarget, false); });
        ++calls;
    }
    ASSERT_FALSE(timer.IsTimerRun());
    ASSERT_FALSE(skill.m_WalkToForward.bNeedTurn);
    // The target jumps 40 degrees to the left: the next call only asks for a check,
    const Vector vMoved(3 * std::cos(40 * kPi / 180), 3 * std::sin(40 * kPi / 180), 0);
    EXPECT_FALSE(Cycle([&] { return skill.WalkToForward(vMoved, false); }));
    EXPECT_TRUE(skill.m_WalkToForward.bNeedCheckTurn);
    EXPECT_FALSE(timer.IsTimerRun());
    // and the call after it makes the check and starts turning on the spot (left).
    EXPECT_FALSE(Cycle([&] { return skill.WalkToForward(vMoved, false); }));
    EXPECT_TRUE(skill.m_WalkToForward.bNeedTurn);
    EXPECT_TRUE(timer.IsTimerRun());
    EXPECT_EQ(skill.m_TurnTo.iTurnType, 1);
}

// The same jump of the target under the play profile: the walk first slows
// (walking steps at level 10) and squats, and only then checks and turns. A
// turn straight out of walking steps often threw the robot in team play.
TEST_F(SkillWalkTest, ProfileWalkStopsBeforeItTurnsAgain)
{
    wm.m_bMatchStyle = true;
    wm.m_vSelfPos = Vector(0, 0, 0.35);
    wm.m_dBodyAng = 0;
    const Vector vTarget(3, 0, 0);
    for (int calls = 0; calls < 13; ++calls)
        Cycle([&] { return skill.WalkToForward(vTarget, false); });
    ASSERT_FALSE(timer.IsTimerRun());
    const Vector vMoved(3 * std::cos(40 * kPi / 180), 3 * std::sin(40 * kPi / 180), 0);
    std::string trace;
    int calls = 0;
    while (!skill.m_WalkToForward.bNeedTurn && calls < 300) {
        EXPECT_FALSE(Cycle([&] { return skill.WalkToForward(vMoved, false); }));
        ++calls;
        if (ended) trace += Has(out, "Squat over") ? "S" : (ACT.Walk_speedL == 10 ? "L" : "W");
    }
    ASSERT_TRUE(skill.m_WalkToForward.bNeedTurn) << trace;
    EXPECT_EQ(trace, "LS");
    EXPECT_EQ(skill.m_TurnTo.iTurnType, 1);
    // The squat cleared the walk's record: a turn from standing needs no stop.
    EXPECT_FALSE(skill.m_WalkToForward.bWalked);
}

TEST_F(SkillWalkTest, WalkForwardStopSlowsThenSquats)
{
    ACT.Walk_speedL = 30;
    ACT.Walk_speedR = 30;
    int calls = 0;
    bool done = false;
    while (!done && calls < 500) {
        done = Cycle([&] { return skill.WalkForwardStop(false); });
        ++calls;
    }
    ASSERT_TRUE(done);
    // Two slowing gait cycles of 13 calls; the squat starts in the call that ends them.
    EXPECT_EQ(calls, 26 + 30);
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_FALSE(skill.m_WalkForwardStop.bLastWalkOver);
}

// A walk's stop ends in a squat: the fast walk's squat leans forward (hips bent 40 degrees,
// not 30), both when a walk to a point ends and when a walk is stopped; every other walk ends
// in the squat. The joints are perceived at 0, so the squat drives the hips at 0.1 x target.
TEST_F(SkillWalkTest, TheFastWalksStopEndsInItsOwnSquat)
{
    const struct {
        bool bFast, bMatch;
        int iType;
        double dHip;
    } cases[] = {{false, false, -1, 30}, {false, true, -1, 30}, {true, false, -1, 40}, {true, true, 0, 40},
                 {true, false, 2, 30}};
    for (const auto& c : cases) {
        for (bool bToPoint : {false, true}) {
            SetUp();
            wm.m_bFastGait = c.bFast;
            wm.m_bMatchStyle = c.bMatch;
            wm.m_iRobotType = c.iType;
            wm.m_vSelfPos = Vector(0, 0, 0.35);
            ACT.Walk_speedL = ACT.Walk_speedR = 30;
            // The walk to a point 2 m ahead goes 0.3 m a gait cycle until it begins to end.
            const Vector vTarget(2, 0, 0);
            double dHipL = -1, dHipR = -1;
            bool done = false;
            for (int calls = 0; !done && calls < 3000; ++calls) {
                const bool bEnding = skill.m_WalkToForward.bNeedEnd || skill.m_WalkToForward.bDoLastAct;
                done = Cycle([&] { return bToPoint ? skill.WalkToForward(vTarget, false) : skill.WalkForwardStop(false); });
                if (bToPoint && ended && !bEnding) wm.m_vSelfPos.Vx += 0.3;
                const bool bSquatting = bToPoint ? skill.m_WalkToForward.bLastActOver : skill.m_WalkForwardStop.bLastWalkOver;
                if (bSquatting && ACT.HJControl[JID_LLEG_3].bCtrled) dHipL = ACT.HJControl[JID_LLEG_3].fAngle;
                if (bSquatting && ACT.HJControl[JID_RLEG_3].bCtrled) dHipR = ACT.HJControl[JID_RLEG_3].fAngle;
                wm.m_dServerTime += 0.02;
            }
            ASSERT_TRUE(done) << c.bFast << bToPoint;
            EXPECT_NEAR(dHipL, c.dHip * 0.1, 1e-9) << c.bFast << c.bMatch << c.iType << bToPoint;
            EXPECT_NEAR(dHipR, c.dHip * 0.1, 1e-9) << c.bFast << c.bMatch << c.iType << bToPoint;
        }
    }
    wm = WorldModel();
}

} // namespace
