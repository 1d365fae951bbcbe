// Ball approach: the one-axis skills on their shared state machine, the kicks,
// the micro-adjustments and ClearAll, driven cycle by cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "acthandle.h"
#include "msgparse.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

const Vector kTarget(5, 0, 0); // kick target: with the ball at the origin the kick frame is the field frame

class SkillKickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skill = Skill();
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
        SenseParse = MsgParse();
        wm.m_vBallPos = Vector(0, 0, 0);
        wm.m_vSelfPos = Vector(0, 0, 0.35);
    }

    // One agent cycle: joint slots cleared, shared counter advanced, then the
    // skill; the printed text is appended to out, ended tells whether a motion ended.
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
        last = os.str();
        out += last;
        ended = wasRunning && (!timer.IsTimerRun() || timer.GetTime() < countBefore);
        return r;
    }

    static int Count(const std::string& s, const std::string& what)
    {
        int n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    }

    // Places the robot so that its kick-frame coordinate (x when bX, else y)
    // is exactly v: a few corrections by the remaining difference, then the
    // smallest steps of the position.
    static bool PlaceInKickFrame(bool bX, double v, double other)
    {
        // The mapping is not onto every double; try neighbouring positions across the line too.
        for (int k = 0; k < 200; ++k) {
            const double o = other + k * 1e-4;
            Vector p = bX ? Vector(v, o, 0.35) : Vector(o, v, 0.35);
            double& c = bX ? p.Vx : p.Vy;
            auto rel = [&] {
                wm.m_vSelfPos = p;
                Vector r = wm.GetMeRelBall(kTarget);
                return bX ? r.Vx : r.Vy;
            };
            for (int i = 0; i < 5; ++i) c -= rel() - v;
            const double start = c;
            for (int dir = -1; dir <= 1; dir += 2) {
                c = start;
                for (int i = 0; i < 20; ++i) {
                    if (rel() == v) return true;
                    c = std::nextafter(c, dir * 1e9);
                }
            }
        }
        return false;
    }

    std::string out, last;
    bool ended = false;
};

TEST_F(SkillKickTest, StepToKickAlreadyInBand)
{
    wm.m_vSelfPos = Vector(-0.19, 0, 0.35);
    EXPECT_FALSE(Cycle([] { return skill.StepToKick(kTarget, false); })); // opening pause
    EXPECT_TRUE(Cycle([] { return skill.StepToKick(kTarget, false); }));
    EXPECT_FALSE(timer.IsTimerRun());
    // The opening test ends the skill without a reset: the next episode has no pause.
    EXPECT_TRUE(skill.m_StepToKick.bIsSquatOver);
    EXPECT_TRUE(Cycle([] { return skill.StepToKick(kTarget, false); }));
}

TEST_F(SkillKickTest, StepToKickCompletesTheStepThatEntersTheBand)
{
    // The robot advances 0.01 m per call of a forward step; it enters the band
    // (x > -0.22) in the 29th stepping call, in the third step.
    wm.m_vSelfPos = Vector(-0.505, 0, 0.35);
    int calls = 0, steps = 0, lastStepEnd = 0;
    bool done = false;
    while (!done && calls < 200) {
        done = Cycle([] { return skill.StepToKick(kTarget, false); });
        ++calls;
        if (done) break;
        if (calls > 1) {
            EXPECT_EQ(skill.m_StepToKick.iMoveType, 1);
            wm.m_vSelfPos.Vx += 0.01;
        }
        if (ended) {
            ++steps;
            lastStepEnd = calls;
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(calls, lastStepEnd + 1); // true in the call after the step ended
    EXPECT_EQ(calls, 1 + 3 * 13 + 1);
    EXPECT_FALSE(skill.m_StepToKick.bFirstCheck);
    EXPECT_FALSE(skill.m_StepToKick.bIsSquatOver);
    EXPECT_EQ(skill.m_StepToKick.iMoveType, 0);
}

TEST_F(SkillKickTest, StepToKickTooCloseStepsBack)
{
    wm.m_vSelfPos = Vector(-0.1, 0, 0.35);
    Cycle([] { return skill.StepToKick(kTarget, false); });
    for (int i = 0; i < 13; ++i) {
        EXPECT_FALSE(Cycle([] { return skill.StepToKick(kTarget, false); }));
        EXPECT_EQ(skill.m_StepToKick.iMoveType, 2);
    }
    EXPECT_TRUE(ended);
    // The short backward step drives the ankle rolls toward 2 on every call.
    Cycle([] { return skill.StepToKick(kTarget, false); });
    EXPECT_TRUE(ACT.HJControl[JID_LLEG_6].bCtrled);
}

TEST_F(SkillKickTest, MoveToKickOnTheLineStepsRight)
{
    wm.m_vSelfPos = Vector(-0.19, 0, 0.35);
    EXPECT_FALSE(Cycle([] { return skill.MoveToKick(kTarget, false); }));
    EXPECT_EQ(last, "I'm doing MoveToKick\nMove Right\n");
    EXPECT_EQ(skill.m_MoveToKick.iMoveType, 2);
}

TEST_F(SkillKickTest, MoveOutBallKeepsStepping)
{
    // A step right that has carried the robot across the line to y > 0 goes on to its end.
    wm.m_vSelfPos = Vector(0.1, -0.05, 0.35);
    Cycle([] { return skill.MoveOutBall(kTarget, false); });
    EXPECT_EQ(skill.m_MoveOutBall.iMoveType, 2);
    wm.m_vSelfPos.Vy = 0.05;
    for (int i = 0; i < 12; ++i) {
        Cycle([] { return skill.MoveOutBall(kTarget, false); });
        EXPECT_EQ(last, "I'm doing MoveOutBall\nMove Right\n");
    }
    EXPECT_TRUE(ended);
    // At the step boundary the direction is chosen again: left, away from the line.
    Cycle([] { return skill.MoveOutBall(kTarget, false); });
    EXPECT_EQ(last, "I'm doing MoveOutBall\nMove Left\n");
}

// Quantities exactly on a band border lie outside it: the opening test fails
// and a step starts.
struct BorderCase {
    const char* name;
    std::function<bool(bool)> skillCall;
    bool bKickFrame;
    bool bX;
    double v;
    bool bPause;
};

class SkillBorderTest : public SkillKickTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(SkillBorderTest, BorderIsOutsideTheBand)
{
    const BorderCase& bc = GetParam();
    if (bc.bKickFrame) {
        ASSERT_TRUE(PlaceInKickFrame(bc.bX, bc.v, bc.bX ? 0.03 : -0.19)) << bc.name;
    } else {
        wm.m_vSelfPos = Vector(1, 2, 0.35); // the target is given relative to this point below
    }
    auto call = [&] { return bc.skillCall(false); };
    if (bc.bPause) {
        EXPECT_FALSE(Cycle(call)) << bc.name;
    }
    EXPECT_FALSE(Cycle(call)) << bc.name;
    EXPECT_TRUE(timer.IsTimerRun()) << bc.name;
}

Vector PosTarget(double dx, double dy) { return Vector(1 + dx, 2 + dy, 0); }

INSTANTIATE_TEST_SUITE_P(
    Borders, SkillBorderTest,
    ::testing::Values(
        BorderCase{"StepToKick -0.22", [](bool c) { return skill.StepToKick(kTarget, c); }, true, true, -0.22, true},
        BorderCase{"StepToKick -0.16", [](bool c) { return skill.StepToKick(kTarget, c); }, true, true, -0.16, true},
        BorderCase{"StepBack -0.2", [](bool c) { return skill.StepBack(kTarget, c); }, true, true, -0.2, false},
        BorderCase{"MoveToKick 0.01", [](bool c) { return skill.MoveToKick(kTarget, c); }, true, false, 0.01, false},
        BorderCase{"MoveToKick 0.06", [](bool c) { return skill.MoveToKick(kTarget, c); }, true, false, 0.06, false},
        BorderCase{"MoveToKick -0.01", [](bool c) { return skill.MoveToKick(kTarget, c); }, true, false, -0.01, false},
        BorderCase{"MoveToKick -0.06", [](bool c) { return skill.MoveToKick(kTarget, c); }, true, false, -0.06, false},
        BorderCase{"MoveOutBall 0.3", [](bool c) { return skill.MoveOutBall(kTarget, c); }, true, false, 0.3, false},
        BorderCase{"MoveOutBall -0.3", [](bool c) { return skill.MoveOutBall(kTarget, c); }, true, false, -0.3, false},
        BorderCase{"MoveToPos 0.02", [](bool c) { return skill.MoveToPos(PosTarget(0, 0.02), c); }, false, false, 0, false},
        BorderCase{"MoveToPos -0.02", [](bool c) { return skill.MoveToPos(PosTarget(0, -0.02), c); }, false, false, 0, false},
        BorderCase{"StepToPos 0.02", [](bool c) { return skill.StepToPos(PosTarget(0.02, 0), c); }, false, false, 0, true},
        BorderCase{"StepToPos -0.02", [](bool c) { return skill.StepToPos(PosTarget(-0.02, 0), c); }, false, false, 0, true}));

TEST_F(SkillKickTest, OneAxisPrintedLines)
{
    Cycle([] { return skill.MoveToPos(Vector(), true); });
    EXPECT_EQ(last, "");
    Cycle([] { return skill.StepBack(Vector(), true); });
    EXPECT_EQ(last, "I'm doing StepBack\n");
    Cycle([] { return skill.StepToKick(Vector(), true); });
    EXPECT_EQ(last, "");
    Cycle([] { return skill.TurnToKick(Vector(), true); });
    EXPECT_EQ(last, "I'm doing TurnToKick\n");
}

// The foot chosen by the ball's seen angle: after the squat the command
// matches the kick of that foot played from the same count.
class SkillKickFootTest : public SkillKickTest, public ::testing::WithParamInterface<std::pair<double, bool>> {};

TEST_P(SkillKickFootTest, FootByBallAngle)
{
    SenseParse.m_PolBallPos.PolPos.Py = GetParam().first;
    for (int i = 0; i < 31 + 80; ++i) ASSERT_FALSE(Cycle([] { return skill.KickBall(false); }));
    ASSERT_TRUE(skill.m_KickBall.bStep1);
    HJCtrl got[22];
    for (int i = 0; i < 22; ++i) got[i] = ACT.HJControl[i];
    const long count = timer.GetTime();

    auto same = [&](bool bLeft) {
        timer.SetTimer(count);
        ACT.ClearControl();
        if (bLeft)
            ACT.KickLeft();
        else
            ACT.KickRight();
        for (int i = 0; i < 22; ++i)
            if (ACT.HJControl[i].bCtrled != got[i].bCtrled || ACT.HJControl[i].fAngle != got[i].fAngle) return false;
        return true;
    };
    const bool bLeft = GetParam().second;
    EXPECT_TRUE(same(bLeft));
    EXPECT_FALSE(same(!bLeft));
}

INSTANTIATE_TEST_SUITE_P(Angles, SkillKickFootTest,
                         ::testing::Values(std::make_pair(0.0, true), std::make_pair(12.0, true),
                                           std::make_pair(-0.5, false)));

TEST_F(SkillKickTest, KickBallSquatsThenKicks)
{
    int calls = 0;
    bool done = false;
    while (!done && calls < 500) {
        done = Cycle([] { return skill.KickBall(false); });
        ++calls;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(calls, 30 + 111); // the kick starts in the call that ends the squat
    EXPECT_FALSE(skill.m_KickBall.bStep1);
    EXPECT_FALSE(wm.m_bIsKicking);
}

TEST_F(SkillKickTest, AgainSquatsOnce)
{
    int calls = 0;
    while (!Cycle([] { return skill.Again(false); })) {
        ++calls;
        EXPECT_TRUE(skill.m_Again.bStandUp);
        EXPECT_TRUE(skill.m_Again.bCheckTorso);
    }
    EXPECT_EQ(calls + 1, 31);
    EXPECT_FALSE(skill.m_Again.bStandUp);
}

// A robot behind the ball (area 1), on the kick line within the band, whose
// heading is stuck 6 degrees off the kick direction: every turn ends after
// two small steps without effect, so every kick check fails; the fifth
// attempt kicks without the check.
TEST_F(SkillKickTest, ShootRetriesThenKicksOnFifthAttempt)
{
    wm.m_vSelfPos = Vector(-0.19, 0.03, 0.35);
    wm.m_dBodyAng = 6;
    int calls = 0;
    bool done = false;
    while (!done && calls < 2000) {
        done = Cycle([] { return skill.MicroAdjustForShoot(kTarget, false, false); });
        ++calls;
    }
    ASSERT_TRUE(done);
    for (int n = 0; n < 4; ++n) {
        const std::string again = "Again:::::::::::::::::::" + std::to_string(n) + "\n";
        EXPECT_EQ(Count(out, "Sorry,I can't kick ball.I will do it again." + again), 1) << n;
        // The recovery squat prints its line on every call until it ends.
        EXPECT_EQ(Count(out, again), 31) << n;
    }
    EXPECT_EQ(Count(out, "Again:::::::::::::::::::4"), 0);
    EXPECT_EQ(Count(out, "Yes,I can kick ball!"), 0);
    EXPECT_EQ(Count(out, "areaType::::1\n"), 5);
    EXPECT_EQ(Count(out, "I'm doing MoveOutBall"), 5 * 1); // only the resets: area 1 skips it
    // Each failed attempt: 26 turning calls, a pause and two opening tests, 26
    // more turning calls, 31 squat calls and the resetting call. The fifth:
    // squat and kick (30 + 111 calls) while the side-step and step skills end at their tests.
    EXPECT_EQ(calls, 4 * (26 + 1 + 26 + 31) + 30 + 111);
    EXPECT_EQ(skill.m_MicroAdjustForShoot.againNum, 0);
    EXPECT_FALSE(skill.m_MicroAdjustForShoot.checkArea);
}

TEST_F(SkillKickTest, StopSquatsThenResets)
{
    wm.m_vSelfPos = Vector(-0.19, 0.03, 0.35);
    Cycle([] { return skill.MicroAdjustForShoot(kTarget, false, false); });
    out.clear();
    int calls = 0;
    bool done = false;
    while (!done && calls < 200) {
        done = Cycle([] { return skill.MicroAdjustForShoot(Vector(), true, false); });
        ++calls;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(calls, 31 + 1);
    EXPECT_EQ(Count(out, "Stop:::::::::::::::::::\n"), 31);
    EXPECT_FALSE(skill.m_MicroAdjustForShoot.bSquat);
    EXPECT_FALSE(skill.m_MicroAdjustForShoot.bDoingSquat);
}

TEST_F(SkillKickTest, KeeperOnItsPoint)
{
    const Vector vPoint(-14, 0.5, 0);
    wm.m_vSelfPos = Vector(-14.01, 0.51, 0.35);
    wm.m_dBodyAng = 2;
    int calls = 0;
    bool done = false;
    while (!done && calls < 500) {
        done = Cycle([&] { return skill.MicroAdjustForGoalKeeper(vPoint, false, false); });
        ++calls;
    }
    ASSERT_TRUE(done);
    // Settling squat (31 calls; in its last call MoveToPos ends at its test and
    // StepToPos pauses), StepToPos ends at its test, final squat (31 calls).
    EXPECT_EQ(calls, 31 + 31);
    EXPECT_EQ(Count(out, "I'm doing MoveToPos\n"), 1);
    EXPECT_EQ(Count(out, "Yes,I have walked to the pos.\n"), 31);
    EXPECT_EQ(Count(out, "Squat over Squat over Squat over Squat over Squat over Squat over \n"), 2);
}

TEST_F(SkillKickTest, KeeperGivesUpAfterFourFailures)
{
    // The keeper stands on its point; a turning step leaves it facing 0, but
    // each settling squat it starts knocks its heading to 30 degrees.
    const Vector vPoint(-14, 0.5, 0);
    wm.m_vSelfPos = Vector(-14, 0.5, 0.35);
    wm.m_dBodyAng = 2;
    int calls = 0;
    bool done = false;
    while (!done && calls < 3000) {
        const bool bTurnedBefore = skill.m_MicroAdjustForGoalKeeper.bTurnTo;
        done = Cycle([&] { return skill.MicroAdjustForGoalKeeper(vPoint, false, false); });
        ++calls;
        if (last.find("BodyAng") != std::string::npos) wm.m_dBodyAng = 0;
        if (!bTurnedBefore && skill.m_MicroAdjustForGoalKeeper.bTurnTo) wm.m_dBodyAng = 30;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(Count(out, "I will do TurnTo(0) again.\n"), 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(Count(out, "Again:::::::::::::::::::" + std::to_string(n) + "\n"), 31) << n;
    EXPECT_EQ(Count(out, "Again:::::::::::::::::::4"), 0);
    EXPECT_EQ(Count(out, "Yes,I have walked to the pos."), 0);
    EXPECT_EQ(skill.m_MicroAdjustForGoalKeeper.againNum, 0);
    // The call that gives up moves nothing.
    EXPECT_FALSE(timer.IsTimerRun());
}

TEST_F(SkillKickTest, ClearAllLines)
{
    Cycle([] {
        skill.ClearAll();
        return true;
    });
    const std::string four = "I'm doing TurnToKick\nI'm doing MoveOutBall\nI'm doing StepBack\nI'm doing MoveToKick\n";
    EXPECT_EQ(last, std::string(43, '*') + std::string(18, ' ') + "\n" + std::string(76, '*') + "\n" +
                        std::string(76, '*') + "\n" + four + four);
}

TEST_F(SkillKickTest, ClearAllResetsEveryGroup)
{
    skill.m_TurnTo.bFirstCheckOver = true;
    skill.m_WalkToForward.iLastWalk = 0;
    skill.m_ClimbOnGround.bClimbOver = true;
    skill.m_CheckClimbSucc.iCount = 7;
    skill.m_StepToKick.bFirstCheck = true;
    skill.m_MoveToPos.iMoveType = 2;
    skill.m_KickBallSmall.bStep1 = true;
    skill.m_MicroAdjustForShoot.againNum = 3;
    skill.m_MicroAdjustForFreeKick.bCanKick = true;
    skill.m_MicroAdjustForGoalKeeper.againNum = 2;
    Cycle([] {
        skill.ClearAll();
        return true;
    });
    EXPECT_FALSE(skill.m_TurnTo.bFirstCheckOver);
    EXPECT_EQ(skill.m_WalkToForward.iLastWalk, 2);
    EXPECT_FALSE(skill.m_ClimbOnGround.bClimbOver);
    EXPECT_EQ(skill.m_CheckClimbSucc.iCount, 0);
    EXPECT_FALSE(skill.m_StepToKick.bFirstCheck);
    EXPECT_EQ(skill.m_MoveToPos.iMoveType, 0);
    EXPECT_FALSE(skill.m_KickBallSmall.bStep1);
    EXPECT_EQ(skill.m_MicroAdjustForShoot.againNum, 0);
    EXPECT_FALSE(skill.m_MicroAdjustForFreeKick.bCanKick);
    EXPECT_EQ(skill.m_MicroAdjustForGoalKeeper.againNum, 0);
}

} // namespace

// The kick style: without --kick-style=steady the kick skill sends, command by
// command, what the squat and the seed kick send; with it, the steady kick of
// the same foot. The small kick is the same in both styles.
TEST_F(SkillKickTest, KickStyleChoosesTheKickTable)
{
    using Call = std::function<bool()>;
    auto commands = [&](const std::vector<Call>& calls) {
        std::vector<std::string> out;
        for (const Call& c : calls) {
            bool done = false;
            for (int i = 0; i < 500 && !done; ++i) {
                done = Cycle(c);
                out.push_back(ACT.MakeCommand());
            }
        }
        return out;
    };
    auto fresh = [&](bool bSteady, double dBallAngle) {
        SetUp();
        for (int j = 0; j < 22; ++j) wm.m_HJ[j].fAngle = 3 * j - 20;
        wm.m_bSteadyKick = bSteady;
        SenseParse.m_PolBallPos.PolPos.Py = dBallAngle;
    };
    struct Case {
        bool bSteady;
        double dAngle;
        Call kick;
    };
    const Case cases[] = {{false, -5, [] { return ACT.KickRight(); }},
                          {false, 5, [] { return ACT.KickLeft(); }},
                          {true, -5, [] { return ACT.SteadyKickRight(); }},
                          {true, 5, [] { return ACT.SteadyKickLeft(); }}};
    for (const Case& c : cases) {
        fresh(c.bSteady, c.dAngle);
        std::vector<std::string> got = commands({[] { return skill.KickBall(false); }});
        // The same cycles played by hand: the kick starts in the call that ends the squat.
        fresh(c.bSteady, c.dAngle);
        std::vector<std::string> squatThenKick;
        bool squatDone = false;
        for (int i = 0; i < 1000; ++i) {
            bool done = Cycle([&] {
                if (!squatDone) squatDone = ACT.Squat();
                return squatDone && c.kick();
            });
            squatThenKick.push_back(ACT.MakeCommand());
            if (done) break;
        }
        EXPECT_EQ(got, squatThenKick) << c.bSteady << " " << c.dAngle;
        EXPECT_EQ(got.size(), 30 + (c.bSteady ? 172u : 111u));
    }
    fresh(true, -5);
    std::vector<std::string> smallSteady = commands({[] { return skill.KickBallSmall(false); }});
    fresh(false, -5);
    EXPECT_EQ(smallSteady, commands({[] { return skill.KickBallSmall(false); }}));
}

// Under the profile the standard robot kicks a ball that lies 0.1625 to 0.1825 m ahead of
// its torso when the squat ends with the kick for a close ball, one up to 0.2025 m with the
// kick for a ball a little farther, of the foot on the ball's side; elsewhere, without the
// profile and for a robot type, the kick stays as it was.
TEST_F(SkillKickTest, TheProfileKicksEachBandWithItsOwnKick)
{
    using Call = std::function<bool()>;
    const auto CLOSE = ActHandle::KICK_CLOSE, MID = ActHandle::KICK_MID;
    struct Case {
        bool bMatch;
        int iType;
        double dAhead, dAngle;
        Call kick;
    };
    const Case cases[] = {
        {true, -1, 0.17, -5, [=] { return ACT.SteadyKickRight(CLOSE); }},
        {true, 0, 0.163, 5, [=] { return ACT.SteadyKickLeft(CLOSE); }},
        {true, -1, 0.182, 5, [=] { return ACT.SteadyKickLeft(CLOSE); }},
        {true, -1, 0.1825, -5, [=] { return ACT.SteadyKickRight(MID); }},
        {true, 0, 0.2, 5, [=] { return ACT.SteadyKickLeft(MID); }},
        {true, -1, 0.2025, -5, [] { return ACT.SteadyKickRight(); }},
        {true, -1, 0.16, -5, [] { return ACT.SteadyKickRight(); }},
        {true, -1, 0.22, 5, [] { return ACT.SteadyKickLeft(); }},
        {false, -1, 0.17, -5, [] { return ACT.SteadyKickRight(); }},
        {false, -1, 0.19, 5, [] { return ACT.SteadyKickLeft(); }},
        {true, 1, 0.17, -5, [] { return ACT.SteadyKickRight(); }},
        {true, 1, 0.19, -5, [] { return ACT.SteadyKickRight(); }},
    };
    for (const Case& c : cases) {
        auto play = [&](const Call& kick, bool bByHand) {
            SetUp();
            for (int j = 0; j < 22; ++j) wm.m_HJ[j].fAngle = 3 * j - 20;
            wm.m_bSteadyKick = true;
            wm.m_bMatchStyle = c.bMatch;
            wm.m_iRobotType = c.iType;
            // Facing 30 degrees: the distance counts along the heading.
            wm.m_dBodyAng = 30;
            const double h = 30 * M_PI / 180, side = c.dAngle < 0 ? -0.04 : 0.04;
            wm.m_vSelfPos = Vector(1, 2, 0.35);
            wm.m_vBallPos = Vector(1 + c.dAhead * cos(h) - side * sin(h), 2 + c.dAhead * sin(h) + side * cos(h), 0.04);
            SenseParse.m_PolBallPos.PolPos.Py = c.dAngle;
            std::vector<std::string> sent;
            bool squatDone = false;
            for (int i = 0; i < 500; ++i) {
                const bool done = Cycle([&] {
                    if (!bByHand) return skill.KickBall(false);
                    if (!squatDone) squatDone = ACT.Squat();
                    return squatDone && kick();
                });
                sent.push_back(ACT.MakeCommand());
                if (done) break;
            }
            return sent;
        };
        const std::string what = std::to_string(c.dAhead) + (c.bMatch ? " profile" : "") + " type " +
                                 std::to_string(c.iType) + " angle " + std::to_string(c.dAngle);
        const std::vector<std::string> got = play(nullptr, false);
        EXPECT_EQ(got, play(c.kick, true)) << what;
        // The three kicks differ from the draw-back on.
        const bool bRight = c.dAngle < 0;
        auto byReach = [&](ActHandle::KickReach r) {
            return play([=] { return bRight ? ACT.SteadyKickRight(r) : ACT.SteadyKickLeft(r); }, true);
        };
        const auto any = byReach(ActHandle::KICK_ANY), close = byReach(CLOSE), mid = byReach(MID);
        EXPECT_NE(close, any) << what;
        EXPECT_NE(mid, any) << what;
        EXPECT_NE(mid, close) << what;
    }
}

// The seed kick follows the ball's seen side in every call; the steady kick
// keeps the foot of its first call even when the ball is then seen on the other side.
TEST_F(SkillKickTest, SteadyKickKeepsItsFoot)
{
    for (bool bSteady : {false, true}) {
        SetUp();
        wm.m_bSteadyKick = bSteady;
        SenseParse.m_PolBallPos.PolPos.Py = -5; // right foot
        for (int i = 0; i < 31 + 80; ++i) ASSERT_FALSE(Cycle([] { return skill.KickBall(false); }));
        SenseParse.m_PolBallPos.PolPos.Py = 5; // the struck ball seen to the left
        ASSERT_FALSE(Cycle([] { return skill.KickBall(false); }));
        HJCtrl got[22];
        for (int i = 0; i < 22; ++i) got[i] = ACT.HJControl[i];
        const long count = timer.GetTime();
        timer.SetTimer(count);
        ACT.ClearControl();
        if (bSteady)
            ACT.SteadyKickRight();
        else
            ACT.KickLeft();
        for (int i = 0; i < 22; ++i) {
            EXPECT_EQ(ACT.HJControl[i].bCtrled, got[i].bCtrled) << bSteady << " " << i;
            EXPECT_EQ(ACT.HJControl[i].fAngle, got[i].fAngle) << bSteady << " " << i;
        }
    }
}
