// Unit tests of the decision layer: the attack point, the keeper's guard
// point, the role dispatch and the state rules of both roles, run on the
// global objects without a server.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "acthandle.h"
#include "decision.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

const char kClimbLine[] = "\xe5\x80\x92\xe4\xb8\x8b \xe7\x88\xac\xe8\xb5\xb7\n";   // fallen, getting up
const char kSquatLine[] = "\xe8\xb9\xb2\xe4\xb8\x8b \n";                            // squatting
const char kSquatOverLine[] = "Squat over Squat over Squat over Squat over Squat over Squat over \n";
const char kStopMicroLine[] = "\xe5\x81\x9c\xe6\xad\xa2\xe5\xbe\xae\xe8\xb0\x83\n"; // stopping the adjustment

class DecisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        ACT = ActHandle();
        timer = Timer();
        skill = Skill();
        decision = Decision();
        decision.bHaveIntro = true; // keep the introduction line out of the captured output
        wm.m_sTeamName = "PELK2013";
        wm.m_iUnum = 5;
        wm.m_bIsLeft = true;
        wm.m_sPlayMode = "PlayOn";
    }

    // One agent cycle from the decision's point of view; returns what it printed.
    std::string Cycle()
    {
        ACT.ClearControl();
        timer.CheckTimer();
        testing::internal::CaptureStdout();
        decision.Do();
        std::string out = testing::internal::GetCapturedStdout();
        lastCommand = ACT.MakeCommand();
        return out;
    }

    std::string lastCommand;
};

void ExpectVec(const Vector& v, double x, double y, double z)
{
    EXPECT_NEAR(v.Vx, x, 1e-9);
    EXPECT_NEAR(v.Vy, y, 1e-9);
    EXPECT_NEAR(v.Vz, z, 1e-9);
}

// ---- attack point -------------------------------------------------------

struct AttackCase {
    double bx, by, bz;
    double ex, ey;
};

class AttackPointTest : public DecisionTest, public ::testing::WithParamInterface<AttackCase> {};

TEST_P(AttackPointTest, PointLiesBehindTheBallSeenFromTheTarget)
{
    const AttackCase& c = GetParam();
    wm.m_vBallPos = Vector(c.bx, c.by, c.bz);
    Vector p = decision.EstimateAttackPoint();
    ExpectVec(p, c.ex, c.ey, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AttackPointTest,
                         ::testing::Values(AttackCase{5, 0, 0, 4.8, 0},      // straight in front of the target
                                           AttackCase{6, 1, 0, 6, 1.2},      // beside the target
                                           AttackCase{0, 0, 0, -0.2, 0},     // centre spot
                                           AttackCase{5, 0, 0.3, 4.8, 0},    // ball height ignored
                                           AttackCase{9, 4, 0, 9.12, 4.16}, // beyond the target: 3-4-5 triangle
                                           AttackCase{3, -4, 0, 2.88, -4.16}));

TEST_F(DecisionTest, AttackPointFollowsTheBall)
{
    wm.m_vBallPos = Vector(5, 0, 0);
    ExpectVec(decision.EstimateAttackPoint(), 4.8, 0, 0);
    wm.m_vBallPos = Vector(6, 1, 0);
    ExpectVec(decision.EstimateAttackPoint(), 6, 1.2, 0);
}

// ---- the keeper's guard point -------------------------------------------

struct GuardCase {
    const char* name;
    double sx, sy; // robot
    double bx, by; // ball
    double ex, ey, ez;
};

class GuardPointTest : public DecisionTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardPointTest, GuardPoint)
{
    const GuardCase& c = GetParam();
    wm.m_vSelfPos = Vector(c.sx, c.sy, 0);
    wm.m_vBallPos = Vector(c.bx, c.by, 0);
    Vector p = decision.EstimateDefindPoint_G();
    EXPECT_NEAR(p.Vx, c.ex, 1e-9) << c.name;
    EXPECT_NEAR(p.Vy, c.ey, 1e-9) << c.name;
    EXPECT_NEAR(p.Vz, c.ez, 1e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardPointTest,
    ::testing::Values(
        // Robot far from the band -6 <= x < -5.5 on the shot line: the own goal.
        GuardCase{"far", -13, 0.5, 0, 0, -15, 0, 0},
        // Robot beside the shot line within the band, ball outside the own area: the foot point.
        GuardCase{"foot point", -5.8, 0.5, 0, 0, -5.8, 0, 0},
        // The band includes -6 ... (ball at (1, 0): the shot line's length is 16, so the foot point is exact)
        GuardCase{"band start", -6, 1, 1, 0, -6, 0, 0},
        // ... and excludes -5.5.
        GuardCase{"band end", -5.5, 1, 1, 0, -15, 0, 0},
        // Ball in the own area (x < -0.47, |y| < 2): the own goal even inside the band.
        GuardCase{"ball in own area", -5.8, 0.5, -3, 0, -15, 0, 0},
        // Ball at x = -0.47 exactly is not in the own area.
        GuardCase{"area border", -5.8, 0.5, -0.47, 0, -5.8, 0, 0},
        // Ball at |y| = 2 exactly is not in the own area either.
        GuardCase{"area side border", -5.7, 0.933333333333333, -3, 2, -5.8, 1.53333333333333, 0},
        // Ball on the line through the goal and (-6, -2): the lines are parallel, the marker comes back.
        GuardCase{"parallel at (-6,-2)", -10, 0, -6, -2, 0, 0, 1},
        GuardCase{"parallel at (3,-4)", -13, 0, 3, -4, 0, 0, 1}));

// Degenerate shot line: the ball on the own goal point. The foot point falls
// back to the goal, outside the band, and the crossing of a line without
// direction is the parallel marker.
TEST_F(DecisionTest, GuardPointWithTheBallOnTheOwnGoal)
{
    wm.m_vSelfPos = Vector(-5.8, 0.5, 0);
    wm.m_vBallPos = Vector(-15, 0, 0);
    ExpectVec(decision.EstimateDefindPoint_G(), 0, 0, 1);
}

// The ball exactly on the attack target has no direction to step back along;
// the world model then answers with the ball itself, never a non-number.
TEST_F(DecisionTest, AttackPointWithTheBallOnTheTarget)
{
    wm.m_vBallPos = Vector(6, 0, 0);
    Vector p = decision.EstimateAttackPoint();
    EXPECT_TRUE(std::isfinite(p.Vx) && std::isfinite(p.Vy) && std::isfinite(p.Vz));
    EXPECT_NEAR(p.Vx, 6, 1e-9);
    EXPECT_NEAR(p.Vy, 0, 1e-9);
}

TEST_F(DecisionTest, GuardPointUsesTheOwnGoalOfTheWorldModel)
{
    wm.m_vMyGoalPos = Vector(-14, 0, 0);
    wm.m_vSelfPos = Vector(-12, 0.5, 0);
    wm.m_vBallPos = Vector(0, 0, 0);
    Vector p = decision.EstimateDefindPoint_G();
    EXPECT_NEAR(p.Vx, -14, 1e-9);
    EXPECT_NEAR(p.Vy, 0, 1e-9);
}

// ---- initial state and dispatch -----------------------------------------

TEST(DecisionInitial, StartValues)
{
    Decision d;
    EXPECT_FALSE(d.bHaveIntro);
    EXPECT_FALSE(d.bActionFinish);
    EXPECT_EQ(d.Freeman_Situation, ATTACK);
    EXPECT_EQ(d.Goalie_Situation, DEFEND_GOALIE);
    EXPECT_EQ(d.Motion_State, SQUAT_PERIOD);
    ExpectVec(d.Attack_Point, 0, 0, -1);
    ExpectVec(d.Assist_Attack_Point, 0, 0, -1);
    ExpectVec(d.Defend_Point, 0, 0, -1);
    ExpectVec(d.Catch_Point, 0, 0, 0);
    ExpectVec(d.Rescue_Point, 0, 0, 0);
    ExpectVec(d.Assist_Defend_Point, 0, 0, -1);
    ExpectVec(d.Urgency_Defend_Point, 0, 0, -1);
    EXPECT_FALSE(d.m_FreeMan_DO.bBeamOver);
    EXPECT_FALSE(d.m_Goalie_Do.bBeamOver);
    EXPECT_FALSE(d.ShallISaySomething());
}

TEST_F(DecisionTest, IntroductionLineOnlyOnTheFirstCall)
{
    decision.bHaveIntro = false;
    wm.m_sPlayMode = "KickIn_Left"; // nothing else prints
    EXPECT_EQ(Cycle(), " My Num is 5 from Team PELK2013\n");
    wm.m_iUnum = 7;
    EXPECT_EQ(Cycle(), "");
    EXPECT_TRUE(decision.bHaveIntro);
}

struct RoleCase {
    int unum;
    bool keeper;
};

class RoleTest : public DecisionTest, public ::testing::WithParamInterface<RoleCase> {};

// The first play-on cycle squats in either role; only the field player names it.
TEST_P(RoleTest, FirstPlayOnCycleSquats)
{
    wm.m_iUnum = GetParam().unum;
    std::string out = Cycle();
    EXPECT_EQ(out, GetParam().keeper ? "" : kSquatLine);
    EXPECT_EQ(decision.Motion_State, SQUAT_PERIOD);
    // The squat's first call sees count 0 (window 1-29): nothing is driven yet;
    // the second call drives the legs.
    EXPECT_EQ(lastCommand, "");
    Cycle();
    EXPECT_NE(lastCommand.find("(lle3 "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleTest,
                         ::testing::Values(RoleCase{9, true}, RoleCase{1, false}, RoleCase{0, false},
                                           RoleCase{8, false}, RoleCase{10, false}, RoleCase{11, false}));

// ---- field player --------------------------------------------------------

TEST_F(DecisionTest, FieldPlayerSquatThenReadyThenWalk)
{
    wm.m_vSelfPos = Vector(-3, 0, 0.37);
    wm.m_vBallPos = Vector(5, 0, 0);
    int cycles = 0;
    std::string out, all;
    while (decision.Motion_State == SQUAT_PERIOD && cycles < 100) {
        all += Cycle();
        ++cycles;
    }
    EXPECT_EQ(cycles, 31); // counts 0..30, the squat ends above 29
    std::string expected;
    for (int i = 0; i < 31; ++i)
        expected += kSquatLine;
    EXPECT_EQ(all, expected + kSquatOverLine);
    EXPECT_EQ(decision.Motion_State, ACTION_READY);
    EXPECT_FALSE(decision.bActionFinish);

    out = Cycle();
    ASSERT_EQ(out.rfind("ACTION_READY\n", 0), 0u) << out;
    std::string walk = "WALK_PERIOD(4.8 0 0)\n";
    ASSERT_GE(out.size(), walk.size());
    EXPECT_EQ(out.substr(out.size() - walk.size()), walk) << out;
    EXPECT_EQ(decision.Motion_State, WALK_PERIOD);
    ExpectVec(decision.Attack_Point, 4.8, 0, 0);

    // The walking target is recomputed every cycle.
    wm.m_vBallPos = Vector(6, 1, 0);
    EXPECT_EQ(Cycle(), "WALK_PERIOD(6 1.2 0)\n");
    EXPECT_EQ(decision.Motion_State, WALK_PERIOD);
}

// A walk under way when the pose became doubtful (the referee may have moved
// the robot during a pause) is stopped, then the robot searches.
TEST_F(DecisionTest, FieldPlayerStopsAWalkWhenItsPoseIsDoubtful)
{
    wm.m_vSelfPos = Vector(-3, 0, 0.5);
    wm.m_vBallPos = Vector(0, 0, 0);
    decision.Motion_State = WALK_PERIOD;
    wm.m_bPoseConfirmed = false;
    ASSERT_TRUE(wm.IsPoseLost());
    EXPECT_EQ(Cycle(), "");
    EXPECT_EQ(decision.Motion_State, STOP_WALK_PERIOD);
    for (int i = 0; i < 200 && decision.Motion_State == STOP_WALK_PERIOD; ++i)
        Cycle();
    EXPECT_EQ(decision.Motion_State, ACTION_READY);
    const std::string out = Cycle();
    EXPECT_EQ(out.find("ACTION_READY"), std::string::npos) << out;
    EXPECT_TRUE(decision.m_BallSearch.bTurning);
}

// After a fall the ball's kept position counts only once the ball is seen
// again: until then the ready field player turns left on the spot, step after
// step, whatever its heading estimate says, instead of walking to it; once
// seen, the step under way ends and the attack goes on.
TEST_F(DecisionTest, FieldPlayerTurnsToFindABallNotSeenSinceItFell)
{
    wm.m_vSelfPos = Vector(-0.3, 0, 0.5);
    wm.m_vBallPos = Vector(0, 0, 0);
    wm.m_dBodyAng = 10;
    wm.m_bBallConfirmed = false;
    ASSERT_TRUE(wm.IsBallLost());
    decision.Motion_State = ACTION_READY;
    // The same commands as turning steps played one after the other, over
    // more than one step, with the heading estimate frozen.
    std::vector<std::string> searched;
    for (int i = 0; i < 300; ++i) {
        const std::string out = Cycle();
        EXPECT_EQ(out.find("ACTION_READY"), std::string::npos) << out;
        EXPECT_EQ(out.find("WALK_PERIOD"), std::string::npos) << out;
        EXPECT_EQ(decision.Motion_State, ACTION_READY);
        searched.push_back(lastCommand);
    }
    SetUp();
    std::vector<std::string> turned;
    int steps = 0;
    while (turned.size() < searched.size()) {
        ACT.ClearControl();
        timer.CheckTimer();
        if (ACT.TurnLeft(1))
            ++steps;
        turned.push_back(ACT.MakeCommand());
    }
    EXPECT_GE(steps, 2);
    EXPECT_EQ(searched, turned);

    // Seen again: the step under way is played to its end, then ready, and
    // the walk behind the ball.
    wm.m_vSelfPos = Vector(-0.3, 0, 0.5);
    wm.m_vBallPos = Vector(0, 0, 0);
    wm.m_bBallConfirmed = false;
    decision.Motion_State = ACTION_READY;
    for (int i = 0; i < 5; ++i)
        Cycle();
    ASSERT_TRUE(decision.m_BallSearch.bTurning);
    wm.m_bBallConfirmed = true;
    std::string out;
    for (int i = 0; i < 400 && decision.m_BallSearch.bTurning; ++i)
        out = Cycle();
    EXPECT_FALSE(decision.m_BallSearch.bTurning);
    EXPECT_EQ(out.find("ACTION_READY"), std::string::npos) << out;
    out = Cycle();
    EXPECT_EQ(out.rfind("ACTION_READY\n", 0), 0u) << out;
    EXPECT_EQ(decision.Motion_State, WALK_PERIOD);
}

TEST_F(DecisionTest, FieldPlayerFallLeadsToClimbEveryCycle)
{
    decision.Motion_State = WALK_PERIOD;
    wm.m_FallState = FALL_UP;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Cycle(), kClimbLine);
        EXPECT_EQ(decision.Motion_State, CLIMB_PERIOD);
    }
    // The climb goes on while in CLIMB_PERIOD even if the fall state is cleared.
    wm.m_FallState = FALL_NONE;
    EXPECT_EQ(Cycle(), kClimbLine);
    EXPECT_EQ(decision.Motion_State, CLIMB_PERIOD);
}

TEST_F(DecisionTest, FieldPlayerClimbEndsInSquat)
{
    decision.Motion_State = CLIMB_PERIOD;
    wm.m_FallState = FALL_UP;
    int cycles = 0;
    while (decision.Motion_State == CLIMB_PERIOD && cycles < 1000) {
        EXPECT_EQ(Cycle().substr(0, std::string(kClimbLine).size()), kClimbLine);
        ++cycles;
    }
    EXPECT_EQ(decision.Motion_State, SQUAT_PERIOD);
    EXPECT_EQ(wm.m_FallState, FALL_NONE); // the getting-up skill ends the fall
    EXPECT_FALSE(decision.bActionFinish);
    EXPECT_EQ(Cycle(), kSquatLine);
}

struct FrozenCase {
    const char* mode;
    MOTION_STATE state;
    FALLTYPE fall;
};

class FieldPlayerFrozenTest : public DecisionTest, public ::testing::WithParamInterface<FrozenCase> {};

TEST_P(FieldPlayerFrozenTest, NothingHappensOutsidePlayOn)
{
    wm.m_sPlayMode = GetParam().mode;
    decision.Motion_State = GetParam().state;
    wm.m_FallState = GetParam().fall;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cycle(), "");
        EXPECT_EQ(lastCommand, "");
    }
    EXPECT_EQ(decision.Motion_State, GetParam().state);
    EXPECT_EQ(wm.m_FallState, GetParam().fall);
    EXPECT_FALSE(timer.IsTimerRun());
}

INSTANTIATE_TEST_SUITE_P(Modes, FieldPlayerFrozenTest,
                         ::testing::Values(FrozenCase{"KickIn_Left", WALK_PERIOD, FALL_NONE},
                                           FrozenCase{"KickIn_Right", SQUAT_PERIOD, FALL_DOWN},
                                           FrozenCase{"goal_kick_left", CLIMB_PERIOD, FALL_UP},
                                           FrozenCase{"free_kick_right", MICRO_PERIOD, FALL_NONE},
                                           FrozenCase{"Goal_Left", ACTION_READY, FALL_NONE},
                                           FrozenCase{"", ACTION_READY, FALL_NONE},
                                           FrozenCase{"playon", SQUAT_PERIOD, FALL_NONE}));

TEST_F(DecisionTest, FieldPlayerDriftDuringAdjustmentStopsIt)
{
    decision.Motion_State = MICRO_PERIOD;
    decision.Attack_Point = Vector(-0.2, 0, 0);
    wm.m_vSelfPos = Vector(-1, 0, 0.37); // 0.8 m from the approach point
    wm.m_vBallPos = Vector(0, 0, 0);
    std::string out = Cycle();
    EXPECT_EQ(out, "MICRO_PERIOD\nStop:::::::::::::::::::\n");
    EXPECT_EQ(decision.Motion_State, STOP_MICRO_PERIOD);
    // The stop goes on under its own rule until the recovery squat ends.
    int cycles = 0;
    while (decision.Motion_State == STOP_MICRO_PERIOD && cycles < 100) {
        out = Cycle();
        ASSERT_EQ(out.rfind(kStopMicroLine, 0), 0u) << out;
        ++cycles;
    }
    EXPECT_EQ(decision.Motion_State, ACTION_READY);
}

// A drift while a kick is under way: the seed kick is broken off like any
// adjustment; the steady kick is played on.
TEST_F(DecisionTest, FieldPlayerDriftDuringAKickStopsOnlyTheSeedKick)
{
    for (bool bSteady : {false, true}) {
        SetUp();
        wm.m_bSteadyKick = bSteady;
        decision.Motion_State = MICRO_PERIOD;
        decision.Attack_Point = Vector(-0.2, 0, 0);
        wm.m_vSelfPos = Vector(-1, 0, 0.37);
        wm.m_vBallPos = Vector(0, 0, 0);
        wm.m_bIsKicking = true;
        std::string out = Cycle();
        EXPECT_EQ(out.find("Stop:") == std::string::npos, bSteady) << out;
        EXPECT_EQ(decision.Motion_State, bSteady ? MICRO_PERIOD : STOP_MICRO_PERIOD);
        // Once no kick is under way the drift stops the steady style too.
        wm.m_bIsKicking = false;
        ACT.ClearAll();
        if (bSteady) {
            out = Cycle();
            EXPECT_NE(out.find("Stop:"), std::string::npos) << out;
            EXPECT_EQ(decision.Motion_State, STOP_MICRO_PERIOD);
        }
    }
}

TEST_F(DecisionTest, FieldPlayerAdjustsWhileNearTheApproachPoint)
{
    decision.Motion_State = MICRO_PERIOD;
    decision.Attack_Point = Vector(-0.2, 0, 0);
    wm.m_vSelfPos = Vector(-0.35, 0.1, 0.37); // about 0.18 m away
    wm.m_vBallPos = Vector(0, 0, 0);
    std::string out = Cycle();
    EXPECT_EQ(out.rfind("MICRO_PERIOD\n", 0), 0u) << out;
    EXPECT_EQ(out.find("Stop:"), std::string::npos) << out;
    EXPECT_EQ(decision.Motion_State, MICRO_PERIOD);
    ExpectVec(decision.Attack_Point, -0.2, 0, 0); // not recomputed while adjusting
}

struct SituationCase {
    MOTION_STATE before;
    MOTION_STATE freeman;
    MOTION_STATE goalie;
};

class SituationChangeTest : public DecisionTest, public ::testing::WithParamInterface<SituationCase> {};

// A change of situation turns the running period into its stop period.
TEST_P(SituationChangeTest, RunningPeriodBecomesItsStop)
{
    decision.Freeman_Situation = DEFEND;
    decision.Motion_State = GetParam().before;
    decision.EstimateSituationUpdate_FreeMan();
    EXPECT_EQ(decision.Freeman_Situation, ATTACK);
    EXPECT_EQ(decision.Motion_State, GetParam().freeman);

    decision.Goalie_Situation = CATCH_GOALIE;
    decision.Motion_State = GetParam().before;
    decision.EstimateSituationUpdate_Goalie();
    EXPECT_EQ(decision.Goalie_Situation, DEFEND_GOALIE);
    EXPECT_EQ(decision.Motion_State, GetParam().goalie);
}

INSTANTIATE_TEST_SUITE_P(
    States, SituationChangeTest,
    ::testing::Values(SituationCase{WALK_PERIOD, STOP_WALK_PERIOD, STOP_WALK_PERIOD},
                      SituationCase{MICRO_PERIOD, STOP_MICRO_PERIOD, STOP_MICRO_PERIOD},
                      SituationCase{MICRO_FREEKICK_PERIOD, ACTION_READY, STOP_MICRO_FREEKICK_PREIOD},
                      SituationCase{MICRO_WALK_PERIOD, ACTION_READY, STOP_MICRO_WALK_PERIOD},
                      SituationCase{SQUAT_PERIOD, ACTION_READY, ACTION_READY},
                      SituationCase{ACTION_READY, ACTION_READY, ACTION_READY}));

TEST_F(DecisionTest, SameSituationKeepsTheState)
{
    decision.Motion_State = WALK_PERIOD;
    decision.EstimateSituationUpdate_FreeMan();
    EXPECT_EQ(decision.Motion_State, WALK_PERIOD);
    decision.Motion_State = MICRO_WALK_PERIOD;
    decision.EstimateSituationUpdate_Goalie();
    EXPECT_EQ(decision.Motion_State, MICRO_WALK_PERIOD);
}

// ---- goalkeeper ----------------------------------------------------------

TEST_F(DecisionTest, KeeperSquatsThenGuardsSilently)
{
    wm.m_iUnum = 9;
    wm.m_vSelfPos = Vector(-11.7, 0, 0.37);
    wm.m_vBallPos = Vector(0, 0, 0);
    int cycles = 0;
    std::string all;
    while (decision.Motion_State == SQUAT_PERIOD && cycles < 100) {
        all += Cycle();
        ++cycles;
    }
    EXPECT_EQ(cycles, 31);
    EXPECT_EQ(all, kSquatOverLine); // only the squat's own end line
    EXPECT_EQ(decision.Motion_State, ACTION_READY);
    Cycle(); // ready: guard point, clears, adjustment starts in the same call
    EXPECT_EQ(decision.Motion_State, MICRO_WALK_PERIOD);
    ExpectVec(decision.Defend_Point, -15, 0, 0);
    EXPECT_FALSE(decision.bActionFinish);
}

struct KeeperModeCase {
    const char* mode;
    bool left;
    bool guards;
};

class KeeperModeTest : public DecisionTest, public ::testing::WithParamInterface<KeeperModeCase> {};

TEST_P(KeeperModeTest, GuardsInEveryModeButItsOwnGoalKick)
{
    wm.m_iUnum = 9;
    wm.m_bIsLeft = GetParam().left;
    wm.m_sPlayMode = GetParam().mode;
    wm.m_vSelfPos = Vector(-11.7, 0, 0.37);
    decision.Motion_State = ACTION_READY;
    Cycle();
    EXPECT_EQ(decision.Motion_State, GetParam().guards ? MICRO_WALK_PERIOD : ACTION_READY);

    // A fall is handled in the same modes.
    wm.m_FallState = FALL_DOWN;
    Cycle();
    EXPECT_EQ(decision.Motion_State, GetParam().guards ? CLIMB_PERIOD : ACTION_READY);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeeperModeTest,
                         ::testing::Values(KeeperModeCase{"goal_kick_left", true, false},
                                           KeeperModeCase{"goal_kick_right", false, false},
                                           KeeperModeCase{"goal_kick_right", true, true},
                                           KeeperModeCase{"KickIn_Right", true, true},
                                           KeeperModeCase{"free_kick_right", true, true},
                                           KeeperModeCase{"corner_kick_right", true, true},
                                           KeeperModeCase{"PlayOn", true, true},
                                           KeeperModeCase{"Goal_Left", true, true}));

TEST_F(DecisionTest, KeeperCatchIsNotInterruptedByAFall)
{
    wm.m_iUnum = 9;
    decision.Motion_State = CATCH_PERIOD;
    wm.m_FallState = FALL_UP;
    int cycles = 0;
    while (decision.Motion_State == CATCH_PERIOD && cycles < 100) {
        Cycle();
        ++cycles;
    }
    EXPECT_EQ(cycles, 41); // counts 0..40, the crouch ends above 39
    EXPECT_EQ(decision.Motion_State, CLIMB_PERIOD);
}

TEST_F(DecisionTest, KeeperKeepsClimbingAfterTheFallStateClears)
{
    wm.m_iUnum = 9;
    decision.Motion_State = CLIMB_PERIOD;
    wm.m_FallState = FALL_NONE;
    Cycle();
    EXPECT_EQ(decision.Motion_State, CLIMB_PERIOD);
    EXPECT_TRUE(timer.IsTimerRun()); // the rest period of the getting-up skill runs
}

} // namespace
