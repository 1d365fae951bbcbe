// Getting up: the rest on the shared counter, the face-down preparation, the
// climb and the standing check, driven cycle by cycle.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "acthandle.h"
#include "msgparse.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

class SkillClimbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        skill = Skill();
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
        SenseParse = MsgParse();
    }

    // One agent cycle: joint slots cleared, shared counter advanced, then the skill.
    template <class F>
    bool Cycle(F&& f)
    {
        ACT.ClearControl();
        timer.CheckTimer();
        std::ostringstream os;
        std::streambuf* old = std::cout.rdbuf(os.rdbuf());
        bool r = f();
        std::cout.rdbuf(old);
        return r;
    }

    bool Climb() { return Cycle([] { return skill.ClimbOnGround(false); }); }
};

TEST_F(SkillClimbTest, DelayCountsOnTheSharedCounter)
{
    int calls = 0;
    while (!Cycle([] { return skill.Delay(5); })) ++calls;
    EXPECT_EQ(calls, 5); // false five times, true on the sixth call
    EXPECT_FALSE(timer.IsTimerRun());
    EXPECT_EQ(timer.GetTime(), 0);
}

// The rest of 150 cycles, face up, with the counter found at count c when the
// first call is made (c < 0: stopped). The climb starts in the call that ends the rest.
class SkillClimbRestTest : public SkillClimbTest, public ::testing::WithParamInterface<std::pair<long, int>> {};

TEST_P(SkillClimbRestTest, RestThenFaceUpClimb)
{
    const long c = GetParam().first;
    if (c >= 0) timer.SetTimer(c - 1); // the first cycle's advance brings it to c
    wm.m_FallState = FALL_UP;
    int calls = 0;
    while (!skill.m_ClimbOnGround.bDelayOver && calls < 400) {
        EXPECT_FALSE(Climb());
        ++calls;
    }
    EXPECT_EQ(calls, GetParam().second);
    // The same call started Climb_FaceUp at count 0.
    EXPECT_TRUE(skill.m_ClimbOnGround.bInitOver);
    EXPECT_TRUE(timer.IsTimerRun());
    EXPECT_EQ(timer.GetTime(), 0);

    // Climb_FaceUp takes 226 calls; the call that ends it ends the episode.
    int climbCalls = 1;
    bool done = false;
    while (!done && climbCalls < 400) {
        done = Climb();
        ++climbCalls;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(climbCalls, 226);
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
    EXPECT_FALSE(skill.m_ClimbOnGround.bDelayOver);
    EXPECT_EQ(skill.m_ClimbOnGround.FallType, FALL);
    EXPECT_FALSE(skill.m_ClimbOnGround.bFirstGetFallType);
}

INSTANTIATE_TEST_SUITE_P(Counters, SkillClimbRestTest,
                         ::testing::Values(std::make_pair(-1L, 151), // stopped: started at 0
                                           std::make_pair(40L, 111), // left running at 40
                                           std::make_pair(150L, 1), std::make_pair(200L, 1)));

TEST_F(SkillClimbTest, FaceDownCalmGyroSwitchesToFaceUpClimb)
{
    wm.m_FallState = FALL_DOWN;
    wm.m_Gyro.dx = 0;
    int calls = 0;
    while (!skill.m_ClimbOnGround.bDelayOver) {
        Climb();
        ++calls;
    }
    ASSERT_EQ(calls, 151);
    // The call that ended the rest also made the first preparation cycle.
    EXPECT_EQ(skill.m_ClimbOnGround.iCheckGyro, 1);
    EXPECT_FALSE(skill.m_ClimbOnGround.bInitOver);

    // The gyro is calm on every other cycle only: the calm cycles count cumulatively.
    int prepCalls = 1;
    while (skill.m_ClimbOnGround.FallType == FALL_DOWN && prepCalls < 100) {
        wm.m_Gyro.dx = (prepCalls % 2 == 1) ? 12 : -4.9;
        EXPECT_FALSE(Climb());
        ++prepCalls;
    }
    // Calm cycles 1 (with dx 0) and then every second one: the 16th is preparation cycle 31.
    EXPECT_EQ(prepCalls, 31);
    EXPECT_EQ(skill.m_ClimbOnGround.FallType, FALL_UP);
    EXPECT_TRUE(skill.m_ClimbOnGround.bInitOver);
    EXPECT_EQ(skill.m_ClimbOnGround.iCheckGyro, 0);
    // PrepareToGetUp had not finished; the face-up climb goes on from its count.
    EXPECT_TRUE(timer.IsTimerRun());
    EXPECT_EQ(timer.GetTime(), 30);

    int climbCalls = 1;
    bool done = false;
    while (!done && climbCalls < 400) {
        done = Climb();
        ++climbCalls;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(climbCalls, 226 - 30);
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
}

// Under the play profile the rest is 50 cycles, then the wait for a still body (the gyro under
// 10 deg/s for 10 cycles in a row, at most 100 cycles); a body face down then climbs with the
// face-down table at once, where the standard skill switches a still one to the face-up table.
TEST_F(SkillClimbTest, ProfileWaitsForAStillBodyThenClimbsFaceDownAsItLies)
{
    struct Case {
        const char* what;
        double dGyro;  // the gyro's x in every cycle of the wait
        int iWaited;   // calls after the one that ends the rest (itself the wait's first)
    };
    const Case cases[] = {{"still at once", 0, 9}, {"never still", 30, 99}};
    for (const Case& c : cases) {
        SetUp();
        wm.m_bMatchStyle = true;
        wm.m_FallState = FALL_DOWN;
        wm.m_Gyro.dx = c.dGyro;
        int calls = 0;
        while (!skill.m_ClimbOnGround.bDelayOver && calls < 400) {
            Climb();
            ++calls;
        }
        EXPECT_EQ(calls, 51) << c.what;
        int waited = 0;
        while (!skill.m_ClimbOnGround.bInitOver && waited < 400) {
            Climb();
            ++waited;
        }
        EXPECT_EQ(waited, c.iWaited) << c.what;
        // The call that ends the wait starts Climb_FaceDown, not the preparation or the face-up climb.
        EXPECT_EQ(skill.m_ClimbOnGround.FallType, FALL_DOWN) << c.what;
        EXPECT_TRUE(skill.m_ClimbOnGround.bInitOver) << c.what;
        HJCtrl got[22];
        for (int i = 0; i < 22; ++i) got[i] = ACT.HJControl[i];
        const long count = timer.GetTime();
        timer.SetTimer(count);
        ACT.ClearControl();
        ACT.Climb_FaceDown();
        for (int i = 0; i < 22; ++i)
            EXPECT_TRUE(ACT.HJControl[i].bCtrled == got[i].bCtrled && ACT.HJControl[i].fAngle == got[i].fAngle)
                << c.what << " joint " << i;
    }
}

TEST_F(SkillClimbTest, FaceDownWithRestlessGyroClimbsFaceDown)
{
    wm.m_FallState = FALL_DOWN;
    wm.m_Gyro.dx = 30;
    int calls = 0;
    while (!skill.m_ClimbOnGround.bInitOver && calls < 400) {
        Climb();
        ++calls;
    }
    // Rest (151 calls, the last one starts the preparation), preparation of 71 calls.
    EXPECT_EQ(calls, 150 + 71);
    EXPECT_EQ(skill.m_ClimbOnGround.FallType, FALL_DOWN);
    // Climb_FaceDown started at 0 in the call that ended the preparation.
    EXPECT_EQ(timer.GetTime(), 0);
    int climbCalls = 1;
    while (!Climb() && climbCalls < 400) ++climbCalls;
    EXPECT_EQ(climbCalls + 1, 137);
}

TEST_F(SkillClimbTest, ClearAfterRestKeepsRestDone)
{
    wm.m_FallState = FALL_UP;
    for (int i = 0; i < 160; ++i) Climb();
    ASSERT_TRUE(skill.m_ClimbOnGround.bDelayOver);
    EXPECT_TRUE(skill.ClimbOnGround(true));
    EXPECT_TRUE(skill.m_ClimbOnGround.bDelayOver);
    EXPECT_FALSE(skill.m_ClimbOnGround.bClimbOver);
    EXPECT_EQ(skill.m_ClimbOnGround.FallType, FALL);
    EXPECT_EQ(wm.m_FallState, FALL_UP); // the world model is not touched

    // The next episode skips the rest and climbs at once.
    ACT.ClearAll();
    wm.m_FallState = FALL_DOWN;
    wm.m_Gyro.dx = 30;
    Climb();
    EXPECT_EQ(skill.m_ClimbOnGround.FallType, FALL_DOWN);
    EXPECT_TRUE(timer.IsTimerRun());
    EXPECT_EQ(timer.GetTime(), 0); // PrepareToGetUp, not the rest
}

TEST_F(SkillClimbTest, UnknownFallKindNeverEndsPreparation)
{
    wm.m_FallState = FALL;
    for (int i = 0; i < 400; ++i) EXPECT_FALSE(Climb());
    EXPECT_TRUE(skill.m_ClimbOnGround.bDelayOver);
    EXPECT_FALSE(skill.m_ClimbOnGround.bInitOver);
    EXPECT_TRUE(skill.ClimbOnGround(true));
}

TEST_F(SkillClimbTest, CheckClimbSuccVerdicts)
{
    // Calm and high: standing on the 16th call.
    wm.m_vSelfPos.Vz = 0.3;
    bool bSucc = false;
    int calls = 0;
    while (!skill.CheckClimbSucc(bSucc, false)) ++calls;
    EXPECT_EQ(calls + 1, 16);
    EXPECT_TRUE(bSucc);
    EXPECT_EQ(skill.m_CheckClimbSucc.iCount, 0);

    // Low torso in 10 of the first 19 calls, restless gyro: not standing on the 19th.
    wm.m_Gyro.dx = 3;
    calls = 0;
    bSucc = true;
    bool done = false;
    while (!done) {
        wm.m_vSelfPos.Vz = (calls < 10) ? 0.25 : 0.3;
        done = skill.CheckClimbSucc(bSucc, false);
        ++calls;
    }
    EXPECT_EQ(calls, 19);
    EXPECT_FALSE(bSucc);

    // High in 10 of them and a restless gyro: the window goes on; with the gyro
    // calm from the 20th call, the verdict standing comes on call 39.
    calls = 0;
    done = false;
    while (!done && calls < 100) {
        wm.m_vSelfPos.Vz = (calls < 9) ? 0.2 : 0.3;
        wm.m_Gyro.dx = (calls < 19) ? 3 : 0;
        done = skill.CheckClimbSucc(bSucc, false);
        ++calls;
    }
    EXPECT_EQ(calls, 39);
    EXPECT_TRUE(bSucc);

    // A clear resets the counters and leaves the verdict alone.
    skill.CheckClimbSucc(bSucc, false);
    bSucc = true;
    EXPECT_TRUE(skill.CheckClimbSucc(bSucc, true));
    EXPECT_TRUE(bSucc);
    EXPECT_EQ(skill.m_CheckClimbSucc.iCount, 0);
}

} // namespace
