// Every scripted motion played through the agent cycle's order (clear the
// slots, advance the counter, call the motion, build the command): when it
// finishes, exact commands at chosen counts, speed ramps and printed lines.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "acthandle.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

// A motion call with its arguments already bound; it returns true on the call that finishes the
// motion.
typedef std::function<bool()> MotionCall;

// DiveLeft and DiveRight end in this call.
const int kDiveCalls = 51;

// ACT, timer and wm are globals that the motions read and write, so each test starts by assigning
// fresh objects to them. Speed levels, a running count or joint readings left by one test would
// otherwise change the next.
class MotionTables : public ::testing::Test {
protected:
    void SetUp() override {
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
    }

    // One agent cycle around a motion call.
    bool Cycle(const MotionCall& f, std::string* pCmd = nullptr) {
        // The order matters: the slots are cleared before the motion fills them, the counter moves
        // before the motion reads it, and the command is built last. From a fresh timer the first
        // cycle plays count 0, so call n plays count n - 1. A joint driven in the previous cycle
        // but not in this one appears in the command with speed 0.
        ACT.ClearControl();
        timer.CheckTimer();
        bool bDone = f();
        std::string cmd = ACT.MakeCommand();
        if (pCmd) *pCmd = cmd;
        return bDone;
    }

    // Calls until the motion returns true; the number of the call, or 0.
    int CallsUntilTrue(const MotionCall& f, int iLimit = 1000) {
        // The result counts calls, not timer counts: a gait that ends at count 12 gives 13. The
        // limit turns a motion that does not finish into a 0 instead of an endless loop.
        for (int i = 1; i <= iLimit; ++i)
            if (Cycle(f)) return i;
        return 0;
    }

    // The command of one call that reads the count c (the counter set
    // directly, no advance), from fresh slots.
    std::string AtCount(long c, const MotionCall& f) {
        for (HJCtrl& h : ACT.HJControl) {
            // Clearing both flags makes the slots forget what was driven before. A joint the
            // motion leaves alone is then missing from the command, whereas in Cycle it would get
            // one stop with speed 0. This is why a gap count gives "" here.
            h.bCtrled = false;
            h.bChanged = false;
            h.fAngle = 0;
        }
        // The counter is left running at c afterwards, so a test that goes on with Cycle first
        // needs a new Timer; otherwise the motion would continue at c + 1.
        timer.SetTimer(c);
        f();
        return ACT.MakeCommand();
    }

    // A row's speed is (target - reading) * gain, so with readings at 0 a command shows target *
    // gain directly. Nonzero readings make rows with target 0 visible as well: a reading of 5 and
    // gain 0.1 give -0.5.
    void SetAllJoints(double d) {
        for (HJInfo& j : wm.m_HJ) j.fAngle = d;
    }
};

// Joint name -> speed of a command text.
std::map<std::string, double> Speeds(const std::string& cmd) {
    // Looking up a missing joint with [] inserts it with 0, so absence has to be tested with
    // count(), and size() is checked before such lookups.
    std::map<std::string, double> m;
    size_t p = 0;
    while ((p = cmd.find('(', p)) != std::string::npos) {
        // For "(lle3 5)" the bracket is at 0, the blank at 5 and the closing bracket at 7, so the
        // name is the 4 characters from 1 and the speed the 1 character from 6.
        size_t sp = cmd.find(' ', p);
        size_t e = cmd.find(')', p);
        m[cmd.substr(p + 1, sp - p - 1)] = std::stod(cmd.substr(sp + 1, e - sp - 1));
        // Moving on to the closing bracket lets the next search find the following joint; staying
        // at p would find the same bracket forever.
        p = e;
    }
    return m;
}

} // namespace

TEST_F(MotionTables, EveryMotionFinishesOnItsCall) {
    // The backward walks capture this variable by reference, so the reset inside the loop reaches
    // their lambdas.
    double backSpeed = 0.1;
    // The numbers are calls, one more than the last count for motions that start at 0.
    // FallDownForTest starts at -50, so its 201 calls end at count 150.
    struct Case {
        const char* name;
        MotionCall call;
        int calls;
    } cases[] = {
        {"Walk", [] { return ACT.Walk(0, false); }, 13},
        {"Walk steering", [] { return ACT.Walk(-1, false); }, 13},
        {"WalkSmall", [] { return ACT.WalkSmall(); }, 13},
        {"WalkBack", [&] { return ACT.WalkBack(backSpeed); }, 13},
        {"WalkBackLeft", [&] { return ACT.WalkBackLeft(backSpeed); }, 13},
        {"WalkBackRight", [&] { return ACT.WalkBackRight(backSpeed); }, 13},
        {"WalkBackSmall", [] { return ACT.WalkBackSmall(); }, 13},
        {"Move", [] { return ACT.Move(1); }, 13},
        {"FootFall", [] { return ACT.FootFall(); }, 13},
        {"StaticWalk", [] { return ACT.StaticWalk(); }, 17},
        {"Step", [] { return ACT.Step(6); }, 15},
        {"TurnLeft", [] { return ACT.TurnLeft(1); }, 13},
        {"TurnRight", [] { return ACT.TurnRight(0); }, 13},
        {"Squat", [] { return ACT.Squat(); }, 31},
        {"KickRight", [] { return ACT.KickRight(); }, 111},
        {"KickLeft", [] { return ACT.KickLeft(); }, 111},
        {"KickSmallRight", [] { return ACT.KickSmallRight(); }, 91},
        {"KickSmallLeft", [] { return ACT.KickSmallLeft(); }, 91},
        {"SteadyKickRight", [] { return ACT.SteadyKickRight(); }, 172},
        {"SteadyKickLeft", [] { return ACT.SteadyKickLeft(); }, 172},
        {"PrepareToGetUp", [] { return ACT.PrepareToGetUp(); }, 71},
        {"Climb_FaceDown", [] { return ACT.Climb_FaceDown(); }, 137},
        {"Climb_FaceUp", [] { return ACT.Climb_FaceUp(); }, 226},
        {"Catch", [] { return ACT.Catch(Vector(-14, 0.5, 0)); }, 41},
        {"DiveLeft", [] { return ACT.Dive(true); }, kDiveCalls},
        {"DiveRight", [] { return ACT.Dive(false); }, kDiveCalls},
        {"FallDownForTest", [] { return ACT.FallDownForTest(0.3, true); }, 201},
        {"TestAct", [] { return ACT.TestAct(); }, 151},
    };
    // Several motions print lines while they play; the capture only keeps them out of the test
    // output and its text is dropped at the end.
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        // Only the timer and backSpeed are renewed for each case. ACT stays, so speed levels
        // reached by one case carry into the next without changing its length.
        timer = Timer();
        backSpeed = 0.1;
        EXPECT_EQ(CallsUntilTrue(c.call), c.calls) << c.name;
        EXPECT_FALSE(timer.IsTimerRun()) << c.name;
        EXPECT_EQ(timer.GetTime(), 0) << c.name;
        // The next call starts over.
        Cycle(c.call);
        // One call after the end must be the first count again, -50 for FallDownForTest and 0 for
        // the rest. The std::string makes this a comparison of text; two const char* would compare
        // addresses.
        EXPECT_EQ(timer.GetTime(), c.name == std::string("FallDownForTest") ? -50 : 0) << c.name;
    }
    testing::internal::GetCapturedStdout();
}

// ---- Walk --------------------------------------------------------------------

TEST_F(MotionTables, WalkSpeedsRiseOverTwoGaitCycles) {
    auto walk = [] { return ACT.Walk(0, false); };
    // The level starts at 10 and rises by 10 at the end of a gait cycle until it reaches 30, where
    // it stays: 10, 20, 30, 30, 30.
    for (double level : {20.0, 30.0, 30.0, 30.0}) {
        // Twelve calls play counts 0 to 11 and return false; the thirteenth plays count 12, ends
        // the gait cycle and changes the level.
        for (int i = 1; i < 13; ++i) EXPECT_FALSE(Cycle(walk));
        EXPECT_TRUE(Cycle(walk));
        EXPECT_EQ(ACT.Walk_speedL, level);
        EXPECT_EQ(ACT.Walk_speedR, level);
    }
    Cycle(walk);
    EXPECT_EQ(timer.GetTime(), 0); // the next gait cycle starts at count 0
}

TEST_F(MotionTables, WalkSlowingMode) {
    // Type 10 asks for slowing down. The end of a gait cycle lowers the level by 10 and returns
    // true only once level 10 is reached, so from 30 it takes two cycles, 26 calls.
    auto slow = [] { return ACT.Walk(10, false); };
    ACT.Walk_speedL = ACT.Walk_speedR = 30;
    for (int i = 1; i < 13; ++i) EXPECT_FALSE(Cycle(slow));
    EXPECT_FALSE(Cycle(slow)); // end of the first slowing gait cycle, level 20
    EXPECT_EQ(ACT.Walk_speedL, 20);
    for (int i = 1; i < 13; ++i) EXPECT_FALSE(Cycle(slow));
    EXPECT_TRUE(Cycle(slow));
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_EQ(ACT.Walk_speedR, 10);
    // at level 10 one gait cycle
    EXPECT_EQ(CallsUntilTrue(slow), 13);
    EXPECT_EQ(ACT.Walk_speedL, 10);
    // A level the step does not divide (a walk from a motion file may reach 25): the slowing
    // stops at level 10 and ends there, instead of going below it for good.
    ACT.Walk_speedL = ACT.Walk_speedR = 25;
    for (int i = 1; i < 13; ++i) EXPECT_FALSE(Cycle(slow));
    EXPECT_FALSE(Cycle(slow));
    EXPECT_EQ(ACT.Walk_speedL, 15);
    for (int i = 1; i < 13; ++i) EXPECT_FALSE(Cycle(slow));
    EXPECT_TRUE(Cycle(slow));
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_EQ(ACT.Walk_speedR, 10);
}

TEST_F(MotionTables, WalkClearResetsSpeedsOnly) {
    ACT.Walk_speedL = ACT.Walk_speedR = 30;
    // A count of 7 in the middle of a gait shows that the clear leaves the timer alone: it must
    // still run and still read 7 afterwards. The clear returns true without playing a row, so the
    // command stays empty.
    timer.SetTimer(7);
    EXPECT_TRUE(ACT.Walk(0, true));
    EXPECT_EQ(ACT.Walk_speedL, 10);
    EXPECT_EQ(ACT.Walk_speedR, 10);
    EXPECT_EQ(timer.GetTime(), 7);
    EXPECT_TRUE(timer.IsTimerRun());
    EXPECT_EQ(ACT.MakeCommand(), "");
}

TEST_F(MotionTables, WalkCommandsAtChosenCounts) {
    auto walk = [] { return ACT.Walk(0, false); };
    // count 4, all joints at 0, level 10: arms and the 3-5 leg frame
    EXPECT_EQ(AtCount(4, walk),
              "(lae1 -46.25)(rae1 -46.25)(lae3 -33.3)(rae3 33.3)(lae4 -27.75)(rae4 27.75)"
              "(lle3 5)(rle3 2.6)(lle4 -7)(rle4 -7)(lle5 3.5)(rle5 4.7)");
    // level 30 scales the leg rows
    ACT.Walk_speedL = ACT.Walk_speedR = 30;
    // The leg gain is level * 0.01, so level 30 gives 0.3 and the target 30 of lle3 becomes speed
    // 9. Parsed speeds are compared here because products of doubles need not print as short
    // texts.
    auto s = Speeds(AtCount(0, walk));
    EXPECT_DOUBLE_EQ(s["lle3"], 30 * 0.3);
    EXPECT_DOUBLE_EQ(s["rle4"], -65 * 0.3);
    EXPECT_DOUBLE_EQ(s["rle5"], 38 * 0.3);
    // hip roll, ankle roll and hip yaw-pitch at speed * 0.005
    wm.m_HJ[JID_LLEG_2].fAngle = 4;
    wm.m_HJ[JID_RLEG_1].fAngle = -3;
    s = Speeds(AtCount(7, walk));
    // The reading 4 has target 0 and gain 30 * 0.005 = 0.15, which gives -0.6.
    EXPECT_DOUBLE_EQ(s["lle2"], -4 * 0.15);
    EXPECT_DOUBLE_EQ(s["rle1"], 3 * 0.15);
    EXPECT_DOUBLE_EQ(s["lle3"], 35 * 0.3 - 0); // 6-8 frame
    EXPECT_DOUBLE_EQ(s["rle4"], -90 * 0.3);
    // count 12: only the every-call rows
    SetAllJoints(0);
    // With the readings back at 0, the hip and ankle rows with target 0 have nothing to correct
    // and drop out of the command, so only the arms remain. The readings 4 and -3 set above would
    // have kept two hip joints in it.
    EXPECT_EQ(AtCount(12, walk), "(lae1 -46.25)(rae1 -46.25)(lae3 -33.3)(rae3 33.3)(lae4 -27.75)(rae4 27.75)");
}

TEST_F(MotionTables, WalkSteeringRowsFollowTheStraightRows) {
    // Ankle roll runs at gain 10 * 0.005 = 0.05. The straight row aims at 0 and the steering row
    // after it at 2.8 or -2.3, but a row within 1 of its target writes nothing. A left reading of
    // 2.3 is 0.5 from 2.8, so the straight row's -2.3 * 0.05 = -0.115 stands, while the right
    // ankle at 0 gets 2.8 * 0.05 = 0.14.
    struct Case {
        int type;
        double lAnkle, rAnkle;
        const char* l6;
        const char* r6;
    } cases[] = {
        {1, 2.3, 0, "-0.115", "0.14"},  // left within 1 of 2.8: the straight row's speed stands
        {10, 2.3, 0, "-0.115", "0.14"}, // slowing counts as steering left
        {-1, 0, -1.5, "-0.115", "0.075"},
        {-1, -2.3, 5, "0.115", "-0.365"},
        {0, 0.5, 3, "", "-0.15"},
    };
    for (const Case& c : cases) {
        wm.m_HJ[JID_LLEG_6].fAngle = c.lAnkle;
        wm.m_HJ[JID_RLEG_6].fAngle = c.rAnkle;
        int type = c.type;
        auto s = AtCount(5, [type] { return ACT.Walk(type, false); });
        auto m = Speeds(s);
        // An empty text means the joint must not appear at all: a reading of 0.5 is within 1 of
        // the target 0, so no row drives it.
        if (*c.l6) {
            // The closing bracket is part of the searched text, so a longer number that merely
            // begins with these digits does not match.
            EXPECT_NE(s.find(std::string("(lle6 ") + c.l6 + ")"), std::string::npos) << s;
        } else {
            EXPECT_EQ(m.count("lle6"), 0u) << s;
        }
        EXPECT_NE(s.find(std::string("(rle6 ") + c.r6 + ")"), std::string::npos) << s;
    }
}

TEST_F(MotionTables, WalkSmallRampStopsAtTwentyAndSurvivesClearAll) {
    auto small = [] { return ACT.WalkSmall(); };
    EXPECT_EQ(Speeds(AtCount(3, small))["lle3"], 40 * 0.1);
    // AtCount left the counter at 3; without a new timer the first gait cycle would take 9 calls,
    // counts 4 to 12, instead of 13.
    timer = Timer();
    // The level goes from 10 to 20 in the first gait cycle and stays there, unlike Walk, which
    // climbs to 30.
    for (double level : {20.0, 20.0}) {
        EXPECT_EQ(CallsUntilTrue(small), 13);
        EXPECT_EQ(ACT.WalkSmall_speedL, level);
        EXPECT_EQ(ACT.WalkSmall_speedR, level);
    }
    ACT.ClearAll();
    EXPECT_EQ(ACT.WalkSmall_speedL, 20);
    // The level 20 kept over ClearAll shows in the commands as gain 0.2.
    auto s = Speeds(AtCount(9, small));
    EXPECT_DOUBLE_EQ(s["lle3"], 24 * 0.2);
    EXPECT_DOUBLE_EQ(s["rle3"], 40 * 0.2);
    EXPECT_DOUBLE_EQ(s["rle5"], 33 * 0.2);
}

// ---- the backward family --------------------------------------------------------

TEST_F(MotionTables, WalkBackSpeedRampAndStop) {
    auto back = [] { return ACT.WalkBackEx(0, false); };
    EXPECT_EQ(CallsUntilTrue(back), 13);
    EXPECT_DOUBLE_EQ(ACT.WalkBackEx_speed, 0.2);
    EXPECT_EQ(CallsUntilTrue(back), 13);
    // The sum is 0.30000000000000004, just above the literal 0.3. It stands for one gait cycle,
    // and the end of the third sets the speed to exactly 0.3, which is why the next check can use
    // EXPECT_EQ.
    EXPECT_GT(ACT.WalkBackEx_speed, 0.3); // 0.2 + 0.1 in doubles
    EXPECT_EQ(CallsUntilTrue(back), 13);
    EXPECT_EQ(ACT.WalkBackEx_speed, 0.3);

    testing::internal::CaptureStdout();
    auto stop = [] { return ACT.WalkBackEx(2, false); };
    // The speeds are about 0.22, 0.14 and 0.06. They are written as repeated subtractions so that
    // they round in the same steps as the motion's own slowing; only the third, the first below
    // 0.1, finishes.
    const double after[3] = {0.3 - 0.08, 0.3 - 0.08 - 0.08, 0.3 - 0.08 - 0.08 - 0.08};
    for (int g = 0; g < 3; ++g) {
        for (int i = 1; i < 13; ++i) EXPECT_FALSE(Cycle(stop));
        // Only the thirteenth call of the third gait cycle may return true; the two before it end
        // a cycle and go on.
        EXPECT_EQ(Cycle(stop), g == 2) << g;
        EXPECT_DOUBLE_EQ(ACT.WalkBackEx_speed, after[g]);
    }
    // Below 0.1 the slowing never finishes again.
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(Cycle(stop));
    EXPECT_DOUBLE_EQ(ACT.WalkBackEx_speed, after[2]);
    std::string out = testing::internal::GetCapturedStdout();
    // "Timer::::0" with its line feed has 11 characters, so 22 characters cover the lines of the
    // first two counts.
    EXPECT_EQ(out.substr(0, 22), "Timer::::0\nTimer::::1\n");

    // Only the clear makes it finish again: from 0.1 one gait cycle.
    EXPECT_TRUE(ACT.WalkBackEx(0, true));
    EXPECT_EQ(ACT.WalkBackEx_speed, 0.1);
    // A new timer makes the count start at 0 whatever the sixty calls above left behind.
    timer = Timer();
    testing::internal::CaptureStdout();
    EXPECT_EQ(CallsUntilTrue(stop), 13);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(ACT.WalkBackEx_speed, 0.1 - 0.08);
}

TEST_F(MotionTables, WalkBackExOtherTypeDoesNothing) {
    // The motion is called without Cycle, so a running timer could only come from the motion
    // itself.
    EXPECT_FALSE(ACT.WalkBackEx(5, false));
    EXPECT_FALSE(timer.IsTimerRun());
    EXPECT_EQ(ACT.MakeCommand(), "");
}

TEST_F(MotionTables, BackwardGaitsDifferInRollRowsAndLines) {
    // count 0 from zero joints, speed 0.1: pitch gain 0.095, other legs 0.05
    const std::string common =
        "(lae1 -38.85)(rae1 -38.85)(lae3 -33.3)(rae3 33.3)(lae4 -16.65)(rae4 16.65)";
    struct Case {
        int type;
        std::string rolls;
        std::string line;
    } cases[] = {
        {0, "(lle2 0.061)(rle2 0.061)", ""},
        {-1, "(lle2 -0.125)(rle2 -0.125)", "Walk------------1-------1------1--------1\n"},
        {1, "(lle2 0.1)(rle2 0.1)", "Walk1111111111111111111111\n"},
    };
    for (const Case& c : cases) {
        int type = c.type;
        testing::internal::CaptureStdout();
        std::string cmd = AtCount(0, [type] { return ACT.WalkBackEx(type, false); });
        std::string out = testing::internal::GetCapturedStdout();
        // Type 1 is the only one with another ankle roll, 3.2 * 0.05 = 0.16 where the other two
        // have 2 * 0.05 = 0.1.
        std::string ankles = type == 1 ? "(lle6 0.16)(rle6 0.16)" : "(lle6 0.1)(rle6 0.1)";
        EXPECT_EQ(cmd, common + c.rolls + "(lle3 2.7075)(lle4 -8.075)(rle4 -5.51)(lle5 5.035)(rle5 4.085)" + ankles)
            << type;
        EXPECT_EQ(out, c.line);
    }
}

TEST_F(MotionTables, StopWalkBackAndWalkBackSmallRows) {
    double speed = 0.3;
    testing::internal::CaptureStdout();
    // The caller's speed 0.3 scales the leg pitch rows through 0.3 * 0.95 = 0.285, while the arms
    // keep their fixed 0.37. The line printed carries the count.
    auto s = Speeds(AtCount(3, [&] { return ACT.StopWalkBack(speed); }));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Timer::::3\n");
    EXPECT_DOUBLE_EQ(s["lae1"], -125 * 0.37);
    EXPECT_DOUBLE_EQ(s["lle3"], 10 * (0.3 * 0.95));
    EXPECT_DOUBLE_EQ(s["rle5"], 35 * (0.3 * 0.95));
    EXPECT_DOUBLE_EQ(s["lle5"], 55 * (0.3 * 0.95));

    auto small = [] { return ACT.WalkBackSmall(); };
    // WalkBackSmall starts from its own speed 0.1: pitch gain 0.095, ankle roll gain 0.05. It has
    // no hip roll row at this count, so lle2 must be missing.
    s = Speeds(AtCount(6, small));
    EXPECT_DOUBLE_EQ(s["lle3"], 15 * (0.1 * 0.95));
    EXPECT_DOUBLE_EQ(s["rle4"], -90 * (0.1 * 0.95));
    EXPECT_DOUBLE_EQ(s["lle6"], 2 * 0.05);
    EXPECT_EQ(s.count("lle2"), 0u);
    // The counter still stands at 6 after AtCount, and the 13 calls expected next need a start at
    // 0.
    timer = Timer();
    EXPECT_EQ(CallsUntilTrue(small), 13);
    EXPECT_DOUBLE_EQ(ACT.WalkBackSmall_speed, 0.2);
    EXPECT_EQ(CallsUntilTrue(small), 13);
    // The speed stops at 0.2 after one step, and ClearAll below does not bring it back to 0.1.
    EXPECT_EQ(ACT.WalkBackSmall_speed, 0.2);
    ACT.ClearAll();
    EXPECT_EQ(ACT.WalkBackSmall_speed, 0.2);
}

// ---- side steps and stepping patterns ---------------------------------------------

TEST_F(MotionTables, MoveRightIsTheMirrorOfMoveLeft) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(AtCount(0, [] { return ACT.Move(1); }), "(lle2 1.6)(lle3 7)(lle4 -18)(lle5 11)");
    // Moving right swaps left and right legs and flips the sign of the hip roll, while the pitch
    // speeds keep theirs: lle2 1.6 becomes rle2 -1.6, but 7, -18 and 11 only change legs.
    EXPECT_EQ(AtCount(0, [] { return ACT.Move(-1); }), "(rle2 -1.6)(rle3 7)(rle4 -18)(rle5 11)");
    EXPECT_EQ(AtCount(4, [] { return ACT.Move(-1); }), "(lle2 1.6)(rle3 6)(rle4 -14.7)(rle5 8.4)");
    EXPECT_EQ(AtCount(10, [] { return ACT.Move(1); }), "(lle2 -1.6)(rle3 6)(rle4 -14.7)(rle5 8.4)");
    EXPECT_EQ(AtCount(7, [] { return ACT.Move(-1); }), "(lle2 -1.6)(lle3 7)(lle4 -18)(lle5 11)");
    std::string out = testing::internal::GetCapturedStdout();
    // A line is printed on every call, not just at the end, so the five lines follow the order of
    // the five calls above.
    EXPECT_EQ(out, "Move Left\nMove Right\nMove Right\nMove Left\nMove Right\n");
    wm.m_HJ[JID_LLEG_1].fAngle = 5;
    testing::internal::CaptureStdout();
    // At count 12 the hip yaw row with target 0 is visible only because the reading is 5: (0 - 5)
    // * 0.2 = -1.
    EXPECT_EQ(Speeds(AtCount(12, [] { return ACT.Move(0); }))["lle1"], -1);
    testing::internal::GetCapturedStdout();
}

TEST_F(MotionTables, FootFallRows) {
    // Readings of 10 bring the rows with target 0 into the command. The head gives (0 - 10) * 0.07
    // and the left knee (-70 - 10) * 0.25.
    SetAllJoints(10);
    auto s = Speeds(AtCount(4, [] { return ACT.FootFall(); }));
    EXPECT_DOUBLE_EQ(s["he1"], -10 * 0.07);
    EXPECT_DOUBLE_EQ(s["lae1"], -135 * 0.07);
    EXPECT_DOUBLE_EQ(s["rae4"], 65 * 0.07);
    EXPECT_DOUBLE_EQ(s["lle2"], -10 * 0.47);
    EXPECT_DOUBLE_EQ(s["lle3"], 20 * 0.25);
    EXPECT_DOUBLE_EQ(s["lle4"], -80 * 0.25);
    EXPECT_DOUBLE_EQ(s["lle5"], 30 * 0.25);
    // At count 4 only the left leg's pitch joints are driven; by count 6 the right leg has taken
    // over.
    EXPECT_EQ(s.count("rle3"), 0u);
    s = Speeds(AtCount(6, [] { return ACT.FootFall(); }));
    EXPECT_DOUBLE_EQ(s["rle4"], -110 * 0.25);
}

TEST_F(MotionTables, StaticWalkCountsGaitCycles) {
    testing::internal::CaptureStdout();
    auto two = [] { return ACT.StaticWalk(2); };
    int calls = CallsUntilTrue(two);
    // The argument is the number of gait cycles. StaticWalk_i keeps the cycles still to go and is
    // 0 at the end, so the motion returns true once, after 2 * 17 calls.
    EXPECT_EQ(calls, 34); // two gait cycles of 17 calls
    EXPECT_EQ(ACT.StaticWalk_i, 0);
    // With StaticWalk_i used up at 0, the new argument 5 is not taken and the calls return true at
    // once. Twenty calls go past a whole gait cycle of 17. Only ClearAll puts the counter back to
    // -1.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Cycle([] { return ACT.StaticWalk(5); }));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 4), "2\n2\n");
    EXPECT_NE(out.find("\n1\n1\n"), std::string::npos);
    ACT.ClearAll();
    EXPECT_EQ(ACT.StaticWalk_i, -1);
}

TEST_F(MotionTables, StaticWalkWindows) {
    auto sw = [] { return ACT.StaticWalk(); };
    // Counts 4, 8 and 12 lie between the windows, where fresh slots give an empty command. The
    // first window has no lower bound, so count -20 plays the same rows as count 2.
    EXPECT_EQ(AtCount(4, sw), "");
    EXPECT_EQ(AtCount(8, sw), "");
    EXPECT_EQ(AtCount(12, sw), "");
    EXPECT_EQ(AtCount(2, sw), "(lle3 12.088)(lle4 -24.176)(lle5 12.6924)");
    EXPECT_EQ(AtCount(-20, sw), "(lle3 12.088)(lle4 -24.176)(lle5 12.6924)"); // open downward
    EXPECT_EQ(AtCount(14, sw), "(rle3 9.066)(rle4 -18.132)(rle5 9.6704)");
}

TEST_F(MotionTables, StepShapes) {
    // Count 7 is the gap between the two halves of the step, where no joint is driven.
    EXPECT_EQ(AtCount(7, [] { return ACT.Step(3); }), "");
    EXPECT_EQ(AtCount(4, [] { return ACT.Step(3); }),
              "(lle2 -1.5)(lle3 9)(rle3 9)(lle4 -18)(rle4 -18)(lle5 9)(rle5 9)");
    EXPECT_EQ(AtCount(6, [] { return ACT.Step(0); }),
              "(lle3 9)(rle3 7.8)(lle4 -18)(rle4 -19.2)(lle5 9)(rle5 11.4)");
    EXPECT_EQ(AtCount(11, [] { return ACT.Step(9); }),
              "(rle2 1.5)(lle3 9)(rle3 9)(lle4 -18)(rle4 -18)(lle5 9)(rle5 9)");
    // At count 13 types 6 and 4 differ only in the left leg: type 6 has 10.2, -16.8 and 6.6 where
    // type 4 keeps 9, -18 and 9.
    EXPECT_EQ(AtCount(13, [] { return ACT.Step(6); }),
              "(lle3 10.2)(rle3 9)(lle4 -16.8)(rle4 -18)(lle5 6.6)(rle5 9)");
    EXPECT_EQ(AtCount(13, [] { return ACT.Step(4); }),
              "(lle3 9)(rle3 9)(lle4 -18)(rle4 -18)(lle5 9)(rle5 9)");
    // Both hip rolls read 3, yet only the leg that stays down is corrected, by (0 - 3) * 0.3 =
    // -0.9: the right hip at count 0 while the left leg is driven, the left hip at count 9 while
    // the right one is.
    wm.m_HJ[JID_RLEG_2].fAngle = 3;
    wm.m_HJ[JID_LLEG_2].fAngle = 3;
    EXPECT_EQ(AtCount(0, [] { return ACT.Step(0); }), "(rle2 -0.9)(lle3 12)(lle4 -24)(lle5 12)");
    EXPECT_EQ(AtCount(9, [] { return ACT.Step(0); }), "(lle2 -0.9)(rle3 12)(rle4 -24)(rle5 12)");
}

// ---- turns and squat ------------------------------------------------------------

TEST_F(MotionTables, TurnYawTargetsByType) {
    // TurnLeft drives its legs at gain 0.3 and TurnRight at 0.33. With readings at 0 the expected
    // speed is simply target * gain; the type picks the yaw targets, for example -7.5 for type 1
    // and -5 for type 0 in the early windows of TurnLeft.
    struct Case {
        bool left;
        int type;
        long count;
        const char* joint;
        double speed;
    } cases[] = {
        {true, 1, 0, "lle1", -7.5 * 0.3},  {true, 1, 4, "rle1", -7.5 * 0.3},
        {true, 1, 7, "rle1", 9.5 * 0.3},   {true, 1, 9, "lle1", 9.5 * 0.3},
        {true, 0, 2, "lle1", -5 * 0.3},    {true, 0, 11, "lle1", 5 * 0.3},
        {true, 0, 0, "lle5", 58 * 0.3},    {true, 0, 6, "rle5", 58 * 0.3},
        {true, 0, 6, "rle4", -100 * 0.3},  {true, 3, 3, "lle5", 42 * 0.3},
        {false, 1, 0, "rle1", -7.5 * 0.33}, {false, 1, 3, "lle1", -7.5 * 0.33},
        {false, 1, 6, "lle1", 8.5 * 0.33}, {false, 1, 8, "lle1", 8.5 * 0.33},
        {false, 1, 10, "rle1", 8.5 * 0.33}, {false, 0, 6, "lle1", 5 * 0.33},
        {false, 0, 1, "rle5", 55 * 0.33},  {false, 0, 7, "lle5", 55 * 0.33},
        {false, 0, 9, "lle3", 30 * 0.33},
    };
    for (const Case& c : cases) {
        int type = c.type;
        auto s = Speeds(c.left ? AtCount(c.count, [type] { return ACT.TurnLeft(type); })
                               : AtCount(c.count, [type] { return ACT.TurnRight(type); }));
        EXPECT_DOUBLE_EQ(s[c.joint], c.speed) << c.left << " " << c.type << " " << c.count << " " << c.joint;
        // a leg's pitch joints are driven only in its own windows
        bool leftUp = (c.count <= 5) == c.left;
        // TurnLeft drives the left leg's pitch joints up to count 5 and the right leg's after it;
        // TurnRight does the opposite. For TurnRight at count 9 both sides of the comparison are
        // false, so leftUp is true and rle3 must be missing.
        EXPECT_EQ(s.count(leftUp ? "rle3" : "lle3"), 0u);
    }
}

TEST_F(MotionTables, TurnEveryCallRowsAndLineOnlyAtTheEnd) {
    SetAllJoints(2);
    testing::internal::CaptureStdout();
    auto s = Speeds(AtCount(12, [] { return ACT.TurnRight(0); }));
    // Count 12 is the last of the turn, the only one that prints. The angle comes from wm, here
    // still 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BodyAng   0\n");
    EXPECT_DOUBLE_EQ(s["he1"], -2 * 0.37);
    EXPECT_DOUBLE_EQ(s["lae4"], -77 * 0.37);
    EXPECT_DOUBLE_EQ(s["lle2"], -2 * 0.33);
    EXPECT_DOUBLE_EQ(s["rle6"], -2 * 0.33);
    EXPECT_EQ(s.count("lle1"), 0u);
    EXPECT_EQ(s.size(), 14u);

    wm.m_dBodyAng = -37.5;
    timer = Timer();
    testing::internal::CaptureStdout();
    // The first twelve calls, counts 0 to 11, must print nothing; the thirteenth prints the body
    // angle set above.
    for (int i = 1; i <= 12; ++i) EXPECT_FALSE(Cycle([] { return ACT.TurnLeft(0); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Cycle([] { return ACT.TurnLeft(0); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BodyAng   -37.5\n");
}

TEST_F(MotionTables, SquatFromRestAndFromARunningCounter) {
    std::string cmd;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Cycle([] { return ACT.Squat(); }, &cmd));
    // No frame covers count 0, so the first command is empty; the rows start at count 1, where
    // lae1 gets -125 * 0.1 = -12.5.
    EXPECT_EQ(cmd, ""); // count 0
    EXPECT_FALSE(Cycle([] { return ACT.Squat(); }, &cmd));
    EXPECT_EQ(cmd, "(lae1 -12.5)(rae1 -12.5)(lae3 -9)(rae3 9)(lae4 -4.5)(rae4 4.5)"
                   "(lle3 3)(rle3 3)(lle4 -7)(rle4 -7)(lle5 4)(rle5 4)");
    // Calls 3 to 30 play counts 2 to 29, the rest of the frame, without a printed line.
    for (int i = 3; i <= 30; ++i) EXPECT_FALSE(Cycle([] { return ACT.Squat(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Cycle([] { return ACT.Squat(); }, &cmd));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Squat over Squat over Squat over Squat over Squat over Squat over \n");
    // The finishing call at count 30 drives nothing itself. The zeros are the stops for the 12
    // joints driven at count 29.
    EXPECT_EQ(cmd, "(lae1 0)(rae1 0)(lae3 0)(rae3 0)(lae4 0)(rae4 0)(lle3 0)(rle3 0)(lle4 0)(rle4 0)(lle5 0)(rle5 0)");

    // Head at 0.07, everything else at 0.1.
    SetAllJoints(5);
    auto s = Speeds(AtCount(29, [] { return ACT.Squat(); }));
    // With readings at 5 the rows with target 0 also differ by more than 1, so all 22 joints
    // appear, where readings of 0 gave only 12.
    EXPECT_EQ(s.size(), 22u);
    EXPECT_DOUBLE_EQ(s["he2"], -5 * 0.07);
    EXPECT_DOUBLE_EQ(s["rle1"], -5 * 0.1);
    EXPECT_DOUBLE_EQ(s["rae4"], 40 * 0.1);

    // Counter left at 39 by a broken-off motion, advanced to 40 by the cycle.
    ACT = ActHandle();
    timer.SetTimer(39);
    testing::internal::CaptureStdout();
    // Count 40 is already past the end at 30, and the motion must finish at once instead of
    // waiting for an exact match. The new ActHandle remembers no driven joint, so this end sends
    // no stops either.
    EXPECT_TRUE(Cycle([] { return ACT.Squat(); }, &cmd));
    EXPECT_EQ(cmd, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Squat over Squat over Squat over Squat over Squat over Squat over \n");
}

TEST_F(MotionTables, BrokenOffMotionLeavesTheCountToTheNext) {
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(Cycle([] { return ACT.Walk(0, false); })); // counts 0..5
    testing::internal::CaptureStdout();
    // Squat takes over the running count at 6, so it skips its start and needs 30 - 6 + 1 = 25
    // calls instead of 31.
    EXPECT_EQ(CallsUntilTrue([] { return ACT.Squat(); }), 25); // counts 6..30
    testing::internal::GetCapturedStdout();

    // ClearAll abandons the motion: the next one starts at 0.
    for (int i = 0; i < 6; ++i) Cycle([] { return ACT.Walk(0, false); });
    ACT.ClearAll();
    Cycle([] { return ACT.TurnLeft(0); });
    EXPECT_EQ(timer.GetTime(), 0);
}

// ---- kicks ------------------------------------------------------------------

TEST_F(MotionTables, KickHoldsTheKickingFlag) {
    MotionCall kicks[] = {[] { return ACT.KickRight(); }, [] { return ACT.KickLeft(); },
                          [] { return ACT.KickSmallRight(); }, [] { return ACT.KickSmallLeft(); }};
    int lengths[] = {111, 111, 91, 91};
    for (int k = 0; k < 4; ++k) {
        timer = Timer();
        SetAllJoints(7);
        // The flag must be up from the first call to the last but one, and the finishing call must
        // take it down again.
        for (int i = 1; i < lengths[k]; ++i) {
            std::string cmd;
            EXPECT_FALSE(Cycle(kicks[k], &cmd));
            EXPECT_TRUE(wm.m_bIsKicking) << k << " " << i;
            // No arm or leg name contains "he", so this search finds head joints only. The
            // readings of 7 would make any head row with a target near 0 show.
            EXPECT_EQ(cmd.find("he"), std::string::npos) << "the head is never driven";
        }
        EXPECT_TRUE(Cycle(kicks[k]));
        EXPECT_FALSE(wm.m_bIsKicking);
    }
}

TEST_F(MotionTables, KickGapsStopEveryJoint) {
    SetAllJoints(3); // every target differs by more than 1
    std::string cmd;
    const std::string zeros =
        "(lae1 0)(rae1 0)(lae2 0)(rae2 0)(lae3 0)(rae3 0)(lae4 0)(rae4 0)(lle1 0)(rle1 0)"
        "(lle2 0)(rle2 0)(lle3 0)(rle3 0)(lle4 0)(rle4 0)(lle5 0)(rle5 0)(lle6 0)(rle6 0)";
    // The timer starts at 0, so i is also the count that the cycle plays.
    for (int i = 0; i <= 110; ++i) {
        Cycle([] { return ACT.KickRight(); }, &cmd);
        // These counts lie between two frames. The 20 joints driven one count earlier get a stop
        // each, in contrast to AtCount, where a gap gives an empty text.
        if (i == 20 || i == 45 || i == 70 || i == 90) {
            EXPECT_EQ(cmd, zeros) << i;
        } else if (i <= 109) {
            // The number 20 is the 22 joints less the two of the head. The finishing count 110 is
            // left out of this check.
            EXPECT_EQ(Speeds(cmd).size(), 20u) << i;
        }
    }
}

TEST_F(MotionTables, KickFramesFromZeroJoints) {
    // The swing of the right kick.
    EXPECT_EQ(AtCount(71, [] { return ACT.KickRight(); }),
              "(lae1 -32)(rae1 -32)(lle2 -4.092)(rle2 -3.544)(lle3 -18.512)(rle3 32)(lle4 -20.828)"
              "(lle5 9.412)(rle5 -4)(lle6 4.396)(rle6 3.544)");
    // The left kick's swing has its own ankle pitch (-30).
    EXPECT_EQ(AtCount(89, [] { return ACT.KickLeft(); }),
              "(lae1 -32)(rae1 -32)(lle2 3.544)(rle2 4.092)(lle3 32)(rle3 -18.512)(rle4 -20.828)"
              "(lle5 -12)(rle5 9.412)(lle6 -3.544)(rle6 -4.396)");
    // Counts 21 and 69 both run at gain 0.05, so the arms get -80 * 0.05 = -4; the swing from 71
    // uses 0.4 and gives -32.
    EXPECT_EQ(AtCount(21, [] { return ACT.KickRight(); }),
              "(lae1 -4)(rae1 -4)(lle2 -0.416)(rle2 -0.443)(lle3 0.414)(rle3 0.4225)(lle4 -1.6035)"
              "(rle4 -2.3145)(lle5 1.1765)(rle5 1.392)(lle6 0.4495)(rle6 0.443)");
    EXPECT_EQ(AtCount(69, [] { return ACT.KickRight(); }),
              "(lae1 -4)(rae1 -4)(lle2 -0.5115)(rle2 -0.443)(lle3 -1.264)(rle3 -1.9225)(lle4 -0.6035)"
              "(rle4 -3.713)(lle5 1.1765)(rle5 3.126)(lle6 0.5495)(rle6 0.443)");
    // Readings of 10 show the return to the rest pose: the arm gets (0 - 10) * 0.1 = -1. At count
    // 5 its target is still -80, which gives -90 * 0.05.
    SetAllJoints(10);
    auto s = Speeds(AtCount(100, [] { return ACT.KickLeft(); }));
    EXPECT_EQ(s.size(), 20u);
    EXPECT_DOUBLE_EQ(s["rae1"], -1);
    EXPECT_DOUBLE_EQ(s["rle6"], -1);
    s = Speeds(AtCount(5, [] { return ACT.KickRight(); }));
    EXPECT_DOUBLE_EQ(s["lae1"], -90 * 0.05);
    EXPECT_DOUBLE_EQ(s["lle1"], -10 * 0.05);
    // The texts below are target * gain again, so the readings must go back to 0. The small kick
    // swings rle3 at 16 where the full kick has 32.
    SetAllJoints(0);
    EXPECT_EQ(AtCount(60, [] { return ACT.KickSmallRight(); }),
              "(lae1 -32)(rae1 -32)(lle2 -3.292)(rle2 -3.544)(lle3 -6.112)(rle3 16)(lle4 -8.828)"
              "(lle5 9.412)(rle5 -2)(lle6 3.596)(rle6 3.544)");
    EXPECT_EQ(AtCount(30, [] { return ACT.KickSmallRight(); }),
              "(lae1 -6)(rae1 -6)(lle2 -0.61725)(rle2 -0.6645)(lle3 -0.621)(rle3 1.38375)(lle4 -1.65525)"
              "(rle4 -6.3195)(lle5 1.76475)(rle5 3.189)(lle6 0.67425)(rle6 0.6645)");
    EXPECT_EQ(AtCount(80, [] { return ACT.KickSmallRight(); }),
              "(lae1 -16)(rae1 -16)(lle2 -1.646)(rle2 -1.772)(lle3 -1.656)(rle3 3.69)(lle4 -4.414)"
              "(rle4 -16.852)(lle5 4.706)(rle5 8.504)(lle6 1.798)(rle6 1.772)");
    EXPECT_EQ(AtCount(0, [] { return ACT.KickSmallLeft(); }),
              "(lae1 -4)(rae1 -4)(lle2 0.443)(rle2 0.416)(lle3 0.4225)(rle3 0.414)(lle4 -2.3145)"
              "(rle4 -1.6035)(lle5 1.392)(rle5 1.1765)(lle6 -0.443)(rle6 -0.4495)");
    EXPECT_EQ(AtCount(55, [] { return ACT.KickSmallLeft(); }),
              "(lae1 -32)(rae1 -32)(lle2 3.544)(rle2 3.292)(lle3 16)(rle3 -6.112)(rle4 -8.828)"
              "(lle5 -2)(rle5 9.412)(lle6 -3.544)(rle6 -3.596)");
}

TEST_F(MotionTables, KickLeftIsTheMirrorOfKickRightButForTheSwingAnkle) {
    // Mirrored readings give mirrored speeds; the one exception is the kicking
    // ankle pitch of the swing window.
    const double reading[22] = {1, -2, 3, -4, 5, 6, -7, 8, 9, -10, 11,
                                12, -13, 14, 15, -16, 17, 18, -19, 20, 21, -22};
    // Left and right leg joints are neighbours in the numbering, so flipping the lowest bit swaps
    // sides; this needs JID_LLEG_1 to be even. Head and arm joints map to themselves, so an arm is
    // compared with the same arm in both kicks.
    auto twin = [](int j) { return j >= JID_LLEG_1 ? (j ^ 1) : j; };
    // Hip roll and ankle roll change sign in a mirror image; the other leg joints keep theirs.
    auto roll = [](int j) {
        return j == JID_LLEG_2 || j == JID_RLEG_2 || j == JID_LLEG_6 || j == JID_RLEG_6;
    };
    // The field last is the final count, one less than the number of calls, so the finishing count
    // is compared too. Pairs with exact set allow no exception.
    struct Pair {
        MotionCall right, left;
        long last;
        bool exact;
    } pairs[] = {{[] { return ACT.KickSmallRight(); }, [] { return ACT.KickSmallLeft(); }, 90, true},
                 {[] { return ACT.KickRight(); }, [] { return ACT.KickLeft(); }, 110, false},
                 {[] { return ACT.SteadyKickRight(); }, [] { return ACT.SteadyKickLeft(); }, 171, true},
                 // the steady kicks of robot types 1 and 4
                 {[] { wm.m_iRobotType = 1; return ACT.SteadyKickRight(); },
                  [] { wm.m_iRobotType = 1; return ACT.SteadyKickLeft(); }, 171, true}};
    // The pair that sets the robot type stands last, because the type stays in wm after the call
    // and would otherwise change the pairs after it.
    for (const Pair& p : pairs) {
        for (long c = 0; c <= p.last; ++c) {
            // The readings are written again for each count, since the second half of the loop
            // body overwrites them with their mirror image.
            for (int j = 0; j < 22; ++j) wm.m_HJ[j].fAngle = reading[j];
            AtCount(c, p.right);
            double right[22];
            bool rightOn[22];
            // The slots of the right kick are copied because the AtCount for the left kick clears
            // them.
            for (int j = 0; j < 22; ++j) {
                right[j] = ACT.HJControl[j].fAngle;
                rightOn[j] = ACT.HJControl[j].bCtrled;
            }
            for (int j = 0; j < 22; ++j) wm.m_HJ[twin(j)].fAngle = roll(j) ? -reading[j] : reading[j];
            AtCount(c, p.left);
            for (int j = 0; j < 22; ++j) {
                int t = twin(j);
                // In counts 71 to 89 the kicking ankle of the left kick has its own target -30 at
                // gain 0.4, so its speed is computed here instead of being mirrored from the right
                // kick.
                if (!p.exact && c >= 71 && c <= 89 && j == JID_RLEG_5) {
                    EXPECT_DOUBLE_EQ(ACT.HJControl[t].fAngle, (-30 - reading[j]) * 0.4);
                    continue;
                }
                EXPECT_EQ(ACT.HJControl[t].bCtrled, rightOn[j]) << c << " " << j;
                EXPECT_DOUBLE_EQ(ACT.HJControl[t].fAngle, roll(j) ? -right[j] : right[j]) << c << " " << j;
            }
        }
    }
}

// ---- getting up, catch, test motions ------------------------------------------------

TEST_F(MotionTables, PrepareAndClimbFrames) {
    SetAllJoints(0);
    EXPECT_EQ(AtCount(1, [] { return ACT.PrepareToGetUp(); }),
              "(lle2 8)(rle2 -8)(lle3 8)(rle3 8)(lle4 -20)(rle4 -20)");
    SetAllJoints(10);
    auto s = Speeds(AtCount(69, [] { return ACT.PrepareToGetUp(); }));
    EXPECT_DOUBLE_EQ(s["he1"], -0.5);
    EXPECT_DOUBLE_EQ(s["he2"], -1);
    // The two sides are not symmetric here: the same reading gives lae4 -1 and rae4 -2, so this
    // motion cannot be checked by mirroring.
    EXPECT_DOUBLE_EQ(s["lae4"], -1);
    EXPECT_DOUBLE_EQ(s["rae4"], -2);
    EXPECT_DOUBLE_EQ(s["rle2"], -10);
    EXPECT_EQ(AtCount(70, [] { return ACT.PrepareToGetUp(); }), "");

    s = Speeds(AtCount(120, [] { return ACT.Climb_FaceDown(); }));
    // Both knees head for -65.9, so the reading 10 gives a difference of -75.9, but the left one
    // runs at gain 0.15 and the right one at 0.2.
    EXPECT_DOUBLE_EQ(s["lle4"], -75.9 * 0.15);
    EXPECT_DOUBLE_EQ(s["rle4"], -75.9 * 0.2);
    EXPECT_DOUBLE_EQ(s["lle6"], -10 * 0.22);
    EXPECT_DOUBLE_EQ(s["rae4"], 85 * 0.1);
    s = Speeds(AtCount(50, [] { return ACT.Climb_FaceDown(); }));
    EXPECT_DOUBLE_EQ(s["lle2"], -110 * 0.4);
    EXPECT_DOUBLE_EQ(s["rle2"], 90 * 0.4);
    EXPECT_DOUBLE_EQ(s["lle5"], 40 * 0.2);
    EXPECT_DOUBLE_EQ(s["he2"], 20 * 0.1);
    s = Speeds(AtCount(150, [] { return ACT.Climb_FaceUp(); }));
    // The ankle rolls aim at -20 and 20; less the reading of 10 that leaves -30 and 10.
    EXPECT_DOUBLE_EQ(s["lle6"], -30 * 0.15);
    EXPECT_DOUBLE_EQ(s["rle6"], 10 * 0.15);
    EXPECT_DOUBLE_EQ(s["lae1"], -44 * 0.1);
    s = Speeds(AtCount(200, [] { return ACT.Climb_FaceUp(); }));
    EXPECT_DOUBLE_EQ(s["lle6"], -10 * 0.065);
    EXPECT_DOUBLE_EQ(s["lle5"], 25 * 0.08);
    EXPECT_DOUBLE_EQ(s["rae4"], 85 * 0.06);
    EXPECT_DOUBLE_EQ(s["lle3"], 30.9 * 0.1);
}

TEST_F(MotionTables, ClimbGapsStopWhatWasDriven) {
    SetAllJoints(3);
    std::string prev, cmd;
    // The last pass plays count 36, a gap, so prev holds the command of count 35 and cmd the stops
    // that answer it.
    for (int i = 0; i <= 36; ++i) {
        prev = cmd;
        Cycle([] { return ACT.Climb_FaceDown(); }, &cmd);
    }
    auto before = Speeds(prev);
    auto now = Speeds(cmd);
    EXPECT_EQ(before.size(), 22u);
    // Equal sizes together with speeds of 0 show that the joints driven before are stopped and
    // none is left running.
    EXPECT_EQ(now.size(), before.size());
    for (auto& kv : now) EXPECT_EQ(kv.second, 0) << kv.first;
    EXPECT_EQ(AtCount(0, [] { return ACT.Climb_FaceUp(); }), "");
}

TEST_F(MotionTables, ClimbContinuesABrokenOffPreparation) {
    for (int i = 0; i < 50; ++i) Cycle([] { return ACT.PrepareToGetUp(); }); // counts 0..49
    std::string cmd;
    SetAllJoints(3);
    EXPECT_FALSE(Cycle([] { return ACT.Climb_FaceUp(); }, &cmd)); // count 50
    EXPECT_EQ(timer.GetTime(), 50);
    // Count 50 is a gap of Climb_FaceUp, so the command holds nothing but stops for what the
    // preparation drove.
    for (auto& kv : Speeds(cmd)) EXPECT_EQ(kv.second, 0) << kv.first;
    EXPECT_FALSE(Cycle([] { return ACT.Climb_FaceUp(); }, &cmd)); // count 51: second window
    EXPECT_DOUBLE_EQ(Speeds(cmd)["lae1"], 27 * 0.4);
    EXPECT_DOUBLE_EQ(Speeds(cmd)["lle3"], 97 * 0.1);
    // Counts 52 to 225 are 174 calls. A climb from rest takes 226, so the 52 counts before them
    // are not played again.
    EXPECT_EQ(CallsUntilTrue([] { return ACT.Climb_FaceUp(); }), 174); // counts 52..225
}

TEST_F(MotionTables, CatchIgnoresItsTarget) {
    SetAllJoints(4);
    // Counts 1, 20 and 39 give the same speeds, so one pose is held over the whole range, and at
    // count 40 the motion ends without a row.
    for (long c : {1L, 20L, 39L}) {
        std::string a = AtCount(c, [] { return ACT.Catch(Vector(-14, 1, 0)); });
        std::string b = AtCount(c, [] { return ACT.Catch(Vector(3, -8, 0)); });
        EXPECT_EQ(a, b);
        auto s = Speeds(a);
        EXPECT_EQ(s.size(), 22u);
        EXPECT_DOUBLE_EQ(s["he1"], -4 * 0.07);
        EXPECT_DOUBLE_EQ(s["lae2"], 26 * 0.1);
        EXPECT_DOUBLE_EQ(s["rae2"], -34 * 0.1);
        EXPECT_DOUBLE_EQ(s["lle3"], 56 * 0.1);
        EXPECT_DOUBLE_EQ(s["rle4"], -104 * 0.1);
        EXPECT_DOUBLE_EQ(s["rle5"], 56 * 0.1);
    }
    EXPECT_EQ(AtCount(40, [] { return ACT.Catch(Vector()); }), "");
}

TEST_F(MotionTables, FallDownForTestStartsAtMinusFifty) {
    SetAllJoints(3);
    std::string cmd;
    // Calls 1 to 51 play counts -50 to 0, a waiting time in which no joint may be driven.
    for (int i = 1; i <= 51; ++i) {
        EXPECT_FALSE(Cycle([] { return ACT.FallDownForTest(0.3, true); }, &cmd));
        EXPECT_EQ(cmd, "") << i;
    }
    EXPECT_FALSE(Cycle([] { return ACT.FallDownForTest(0.3, true); }, &cmd)); // count 1
    auto s = Speeds(cmd);
    // The first argument is the gain of the ankle pitch and the second picks its target: true
    // gives 45 - 3 = 42, and false below gives -30 - 3 = -33.
    EXPECT_DOUBLE_EQ(s["lle5"], 42 * 0.3);
    EXPECT_DOUBLE_EQ(s["rle5"], 42 * 0.3);
    EXPECT_DOUBLE_EQ(s["lae1"], -83 * 0.37);
    EXPECT_DOUBLE_EQ(s["rae3"], -3 * 0.37);
    EXPECT_DOUBLE_EQ(s["lle2"], -3 * 0.1);
    EXPECT_DOUBLE_EQ(s["lle3"], -3 * 0.04);
    EXPECT_DOUBLE_EQ(s["rle6"], -3 * 0.04);
    EXPECT_DOUBLE_EQ(s["he2"], -3 * 0.07);
    s = Speeds(AtCount(99, [] { return ACT.FallDownForTest(0.5, false); }));
    EXPECT_DOUBLE_EQ(s["lle5"], -33 * 0.5);
    EXPECT_EQ(AtCount(100, [] { return ACT.FallDownForTest(0.5, false); }), "");
}

TEST_F(MotionTables, TestActNeverReachesItsFourthWindow) {
    std::string cmd;
    // These are counts 0 to 149. The joint lle5 must not show up in any of them, and the next
    // call, at count 150, already finishes.
    for (int i = 1; i <= 150; ++i) {
        EXPECT_FALSE(Cycle([] { return ACT.TestAct(); }, &cmd));
        EXPECT_EQ(cmd.find("lle5"), std::string::npos);
    }
    EXPECT_TRUE(Cycle([] { return ACT.TestAct(); }));
    EXPECT_EQ(AtCount(1, [] { return ACT.TestAct(); }), "(lle1 -0.8)");
    EXPECT_EQ(AtCount(60, [] { return ACT.TestAct(); }), "");
    EXPECT_EQ(AtCount(61, [] { return ACT.TestAct(); }), "(lle2 -0.2)");
    EXPECT_EQ(AtCount(149, [] { return ACT.TestAct(); }), "(lle1 0.6)");
}

// ---- the goalkeeper's dives --------------------------------------------------

// DiveRight is the mirror image of DiveLeft: from a pose that is its own
// mirror image, every joint's speed at every count is its twin's speed in
// DiveLeft, negated for the joints that turn about the forward or the up axis.
TEST_F(MotionTables, DiveRightIsTheMirrorOfDiveLeft) {
    // One pair of joints that swap roles in the mirror image, with the factor between their
    // speeds. The head joints are their own twins.
    struct Twin {
        const char* left;
        const char* right;
        double sign;
    };
    const Twin twins[] = {{"he1", "he1", -1},  {"he2", "he2", 1},   {"lae1", "rae1", 1}, {"lae2", "rae2", -1},
                          {"lae3", "rae3", -1}, {"lae4", "rae4", -1}, {"lle1", "rle1", 1}, {"lle2", "rle2", -1},
                          {"lle3", "rle3", 1},  {"lle4", "rle4", 1},  {"lle5", "rle5", 1}, {"lle6", "rle6", -1}};
    // The table above uses names while wm is indexed by number, so EffectorName is turned round
    // into a lookup from name to joint number.
    std::map<std::string, int> index;
    for (int j = 0; j < 22; ++j) index[EffectorName(j)] = j;
    double a = 3;
    for (const Twin& w : twins) {
        // A joint that is its own twin with sign -1 must equal its own negative, which only 0
        // does. The other pairs get different readings in steps of 4, so a row that reads the
        // wrong joint shows up.
        const double d = w.sign < 0 && std::string(w.left) == w.right ? 0 : a; // head yaw: its own mirror
        wm.m_HJ[index[w.left]].fAngle = d;
        wm.m_HJ[index[w.right]].fAngle = w.sign * d;
        a += 4;
    }
    int driven = 0;
    // The dive's 51 calls are counts 0 to 50, so the loop covers one count before the start and
    // one after the end.
    for (long c = -1; c <= kDiveCalls; ++c) { // beyond the end too
        auto left = Speeds(AtCount(c, [] { return ACT.Dive(true); }));
        auto right = Speeds(AtCount(c, [] { return ACT.Dive(false); }));
        EXPECT_EQ(left.size(), right.size()) << c;
        // The sum guards against an empty success: if neither dive drove a joint, the comparisons
        // below would hold for every count.
        driven += static_cast<int>(left.size());
        for (const Twin& w : twins) {
            for (int side = 0; side < 2; ++side) {
                // Both directions are compared: the left joint in DiveLeft with the right one in
                // DiveRight, then the reverse. One direction alone would leave half of the joints
                // untested.
                const std::string l = side == 0 ? w.left : w.right, r = side == 0 ? w.right : w.left;
                // The twin must be driven in both dives or in neither. ASSERT ends the test
                // otherwise, before the lookups below could insert a 0 for the missing joint.
                ASSERT_EQ(left.count(l), right.count(r)) << c << " " << l;
                if (left.count(l)) {
                    // Exact equality is fair here, because changing the sign of a double does not
                    // round.
                    EXPECT_EQ(right[r], w.sign * left[l]) << c << " " << l;
                }
            }
        }
    }
    EXPECT_GT(driven, 0);
}
