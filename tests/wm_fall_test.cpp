// Fall detection: the gyro detector, the foot-pressure detector, their
// combination, the clear types, and both on recorded server messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture_messages.h"
#include "msgparse.h"
#include "worldmodel.h"

namespace {

class WmFallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        SenseParse = MsgParse();
    }

    // Calls the gyro detector with constant rates until it reports a fall;
    // gives the number of the reporting call (0: none within iMaxCalls).
    int CallsUntilGyroFall(double dx, double dy, int iMaxCalls, FALLTYPE& result)
    {
        wm.m_Gyro.dx = dx;
        wm.m_Gyro.dy = dy;
        for (int n = 1; n <= iMaxCalls; n++) {
            result = wm.DetectFallState_GYRO(false);
            if (result != FALL_NONE)
                return n;
        }
        result = FALL_NONE;
        return 0;
    }

    // Both feet with the same pressure point and load, every call.
    void SetFeet(double cy, double dz)
    {
        wm.m_frp_lf.cy = cy;
        wm.m_frp_rf.cy = cy;
        wm.m_frp_lf.dz = dz;
        wm.m_frp_rf.dz = dz;
    }

    // Puts the foot detector one call before firing toward the front.
    void PrimeFeetFront()
    {
        wm.iNum_L = 49;
        wm.iNum_R = 49;
        wm.LastLFrp.cy = 0.1;
        wm.LastRFrp.cy = 0.1;
        wm.LastLFrp.dz = 20;
        wm.LastRFrp.dz = 20;
        SetFeet(0.1, 20);
    }
};

// ---------------------------------------------------------------------------
// Gyro detector

struct GyroRun {
    double dx, dy;
    int iCall;       // the call that reports
    FALLTYPE result;
};

TEST_F(WmFallTest, SustainedRotationIsReportedAtTheExpectedCall)
{
    const GyroRun runs[] = {
        {150, 0, 18, FALL_UP},    // 17 steps of 12 reach 204
        {-150, 0, 18, FALL_DOWN},
        {120, 0, 21, FALL_UP},    // 20 steps of 10
        {-60, 0, 41, FALL_DOWN},  // 40 steps of 5
        {0, -90, 30, FALL_UP},    // 29 steps of 7 reach 203
        {0, 90, 30, FALL_UP},     // either direction of the second axis
        {0, 150, 30, FALL_UP},    // no larger steps above 80 on that axis
    };
    for (const GyroRun& r : runs) {
        wm = WorldModel();
        FALLTYPE result = FALL_NONE;
        EXPECT_EQ(CallsUntilGyroFall(r.dx, r.dy, 500, result), r.iCall) << r.dx << " " << r.dy;
        EXPECT_EQ(result, r.result) << r.dx << " " << r.dy;
    }
}

TEST_F(WmFallTest, ReportingClearsTheCounterOfThatAxis)
{
    FALLTYPE result = FALL_NONE;
    ASSERT_EQ(CallsUntilGyroFall(150, 0, 100, result), 18);
    EXPECT_EQ(wm.iNumX, 0);
    EXPECT_EQ(wm.iLastSignX, 1);
}

TEST_F(WmFallTest, SlowRatesNeverAccumulate)
{
    FALLTYPE result = FALL_NONE;
    EXPECT_EQ(CallsUntilGyroFall(10, -10, 1000, result), 0);
    EXPECT_EQ(wm.iNumX, 0);
    EXPECT_EQ(wm.iNumY, 0);
}

TEST_F(WmFallTest, AlternatingRotationNeverAccumulates)
{
    for (int n = 0; n < 200; n++) {
        wm.m_Gyro.dx = (n % 2 == 0) ? 50 : -50;
        wm.m_Gyro.dy = (n % 2 == 0) ? -70 : 70;
        EXPECT_EQ(wm.DetectFallState_GYRO(false), FALL_NONE);
        EXPECT_EQ(wm.iNumX, 0);
        EXPECT_EQ(wm.iNumY, 0);
    }
}

TEST_F(WmFallTest, SignChangeTakesTwentyOffALargeCounter)
{
    wm.iNumX = 150;
    wm.iLastSignX = 1;
    wm.iNumY = 19;
    wm.iLastSignY = -1;
    wm.m_Gyro.dx = -40;
    wm.m_Gyro.dy = 40;
    EXPECT_EQ(wm.DetectFallState_GYRO(false), FALL_NONE);
    EXPECT_EQ(wm.iNumX, 130);
    EXPECT_EQ(wm.iNumY, 0);
    EXPECT_EQ(wm.iLastSignX, -1);
    EXPECT_EQ(wm.iLastSignY, 1);
}

TEST_F(WmFallTest, RotationAtRestBelowFifteenIsNotConfirmed)
{
    wm.iNumX = 205;
    wm.iLastSignX = 1;
    wm.m_Gyro.dx = 3;
    EXPECT_EQ(wm.DetectFallState_GYRO(false), FALL_NONE);
    EXPECT_EQ(wm.iNumX, 190);

    wm.iNumY = 205;
    wm.iLastSignY = -1;
    wm.m_Gyro.dy = -14.9;
    EXPECT_EQ(wm.DetectFallState_GYRO(false), FALL_NONE);
    EXPECT_EQ(wm.iNumY, 191); // 14.9 adds 1 first: 206 - 15
}

TEST_F(WmFallTest, GyroStepTable)
{
    struct {
        double a;
        int x, y;
    } rows[] = {
        {500, 12, 7}, {130.01, 12, 7}, {130, 10, 7}, {100.5, 10, 7}, {100, 7, 7},
        {80.5, 7, 7}, {80, 6, 6},      {65.5, 6, 6}, {65, 5, 5},     {50.5, 5, 5},
        {50, 4, 4},   {35.5, 4, 4},    {35, 2, 2},   {20.5, 2, 2},   {20, 1, 1},
        {10.5, 1, 1}, {10, 0, 0},      {0.5, 0, 0},
    };
    for (const auto& r : rows) {
        for (int sign : {1, -1}) {
            wm = WorldModel();
            wm.iLastSignX = sign;
            wm.iLastSignY = sign;
            wm.m_Gyro.dx = sign * r.a;
            wm.m_Gyro.dy = sign * r.a;
            wm.DetectFallState_GYRO(false);
            EXPECT_EQ(wm.iNumX, r.x) << sign * r.a;
            EXPECT_EQ(wm.iNumY, r.y) << sign * r.a;
        }
    }
}

TEST_F(WmFallTest, ZeroRateIsItsOwnSign)
{
    // Exactly 0 after 0 keeps the sign, but adds nothing.
    wm.iNumX = 30;
    wm.m_Gyro.dx = 0;
    wm.DetectFallState_GYRO(false);
    EXPECT_EQ(wm.iNumX, 30);
    wm.m_Gyro.dx = 0.01;
    wm.DetectFallState_GYRO(false);
    EXPECT_EQ(wm.iNumX, 10);
}

TEST_F(WmFallTest, FirstAxisIsCheckedBeforeTheSecond)
{
    wm.iNumX = 199;
    wm.iLastSignX = -1;
    wm.iNumY = 199;
    wm.iLastSignY = 1;
    wm.m_Gyro.dx = -150;
    wm.m_Gyro.dy = 150;
    EXPECT_EQ(wm.DetectFallState_GYRO(false), FALL_DOWN);
    EXPECT_EQ(wm.iNumX, 0);
    EXPECT_EQ(wm.iNumY, 206); // left for the next call
    EXPECT_EQ(wm.DetectFallState_GYRO(false), FALL_UP);
}

TEST_F(WmFallTest, GyroClearResetsAndGivesTheState)
{
    wm.iNumX = 100;
    wm.iNumY = 50;
    wm.iLastSignX = 1;
    wm.iLastSignY = -1;
    wm.m_FallState = FALL_DOWN;
    EXPECT_EQ(wm.DetectFallState_GYRO(true), FALL_DOWN);
    EXPECT_EQ(wm.iNumX, 0);
    EXPECT_EQ(wm.iNumY, 0);
    EXPECT_EQ(wm.iLastSignX, 0);
    EXPECT_EQ(wm.iLastSignY, 0);
}

// ---------------------------------------------------------------------------
// Foot-pressure detector

struct FootRun {
    double cy, dz;
    int iCall;
    FALLTYPE result;
    const char* line; // text before the game time
};

TEST_F(WmFallTest, PressurePointOrNoLoadIsReportedAtTheExpectedCall)
{
    const FootRun runs[] = {
        {0.1, 20, 51, FALL_DOWN, "CheckIsFall_____frp   falldown"},
        {0.08, 20, 51, FALL_DOWN, "CheckIsFall_____frp   falldown"},
        {-0.1, 20, 51, FALL_UP, "CheckIsFall_____frp   fallup"},
        {-0.08, 20, 51, FALL_UP, "CheckIsFall_____frp   fallup"},
        {0, 0, 40, FALL_UP, "CheckIsFall_____frp   fallup    iNum_C"},
        {0.01, 0.00005, 40, FALL_UP, "CheckIsFall_____frp   fallup    iNum_C"},
    };
    for (const FootRun& r : runs) {
        wm = WorldModel();
        wm.m_dGameTime = 12.34;
        SetFeet(r.cy, r.dz);
        int iFired = 0;
        FALLTYPE result = FALL_NONE;
        std::string out;
        for (int n = 1; n <= 200 && iFired == 0; n++) {
            ::testing::internal::CaptureStdout();
            result = wm.CheckIsFall(false);
            out = ::testing::internal::GetCapturedStdout();
            if (result != FALL_NONE)
                iFired = n;
            else
                EXPECT_EQ(out, "");
        }
        EXPECT_EQ(iFired, r.iCall) << r.cy << " " << r.dz;
        EXPECT_EQ(result, r.result) << r.cy << " " << r.dz;
        EXPECT_EQ(out, std::string(r.line) + "12.34\n");
        // The counters start over from the present records.
        EXPECT_EQ(wm.iNum_L, 0);
        EXPECT_EQ(wm.iNum_R, 0);
        EXPECT_EQ(wm.iNum_C, 0);
    }
}

TEST_F(WmFallTest, StandingFeetNeverReport)
{
    // Pressure point inside the band, under load.
    SetFeet(0.05, 20);
    for (int n = 0; n < 500; n++)
        EXPECT_EQ(wm.CheckIsFall(false), FALL_NONE);
    SetFeet(-0.079, 20);
    for (int n = 0; n < 500; n++)
        EXPECT_EQ(wm.CheckIsFall(false), FALL_NONE);
}

TEST_F(WmFallTest, OneFootAtTheFrontIsNotEnough)
{
    wm.m_frp_lf.cy = 0.1;
    wm.m_frp_rf.cy = 0;
    wm.m_frp_lf.dz = 20;
    wm.m_frp_rf.dz = 20;
    for (int n = 0; n < 200; n++)
        EXPECT_EQ(wm.CheckIsFall(false), FALL_NONE);
    EXPECT_EQ(wm.iNum_L, 199);
    EXPECT_EQ(wm.iNum_R, 0);
}

TEST_F(WmFallTest, FeetInOppositeBandsDoNotReport)
{
    wm.m_frp_lf.cy = 0.1;
    wm.m_frp_rf.cy = -0.1;
    wm.m_frp_lf.dz = 20;
    wm.m_frp_rf.dz = 20;
    for (int n = 0; n < 200; n++)
        EXPECT_EQ(wm.CheckIsFall(false), FALL_NONE);
    EXPECT_EQ(wm.iNum_L, 199);
    EXPECT_EQ(wm.iNum_R, -199);
}

TEST_F(WmFallTest, JumpBetweenBandsResetsTheCounter)
{
    SetFeet(0.1, 20);
    for (int n = 0; n < 30; n++)
        wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_L, 29);
    SetFeet(-0.1, 20);
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_L, 0);
    EXPECT_EQ(wm.iNum_R, 0);
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_L, -1);
}

TEST_F(WmFallTest, NoLoadNeedsOneFootNowAndOneFootBefore)
{
    // Left foot without load now, right foot without load before.
    wm.LastLFrp.dz = 20;
    wm.LastRFrp.dz = 0;
    wm.m_frp_lf.dz = 0;
    wm.m_frp_rf.dz = 20;
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_C, 1);
    // Both feet loaded now.
    wm.m_frp_lf.dz = 20;
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_C, 0);
    // Loaded before (both), one foot without load now.
    wm.m_frp_lf.dz = -0.00009;
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_C, 0);
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.iNum_C, 1);
}

TEST_F(WmFallTest, OnlyPointAndForceAreRemembered)
{
    wm.m_frp_lf.cx = 1;
    wm.m_frp_lf.cy = 0.03;
    wm.m_frp_lf.dz = 7;
    wm.m_frp_rf.cz = 2;
    wm.m_frp_rf.cy = -0.02;
    wm.m_frp_rf.dz = 8;
    wm.CheckIsFall(false);
    EXPECT_EQ(wm.LastLFrp.cy, 0.03);
    EXPECT_EQ(wm.LastLFrp.dz, 7);
    EXPECT_EQ(wm.LastLFrp.cx, 0);
    EXPECT_EQ(wm.LastRFrp.cy, -0.02);
    EXPECT_EQ(wm.LastRFrp.dz, 8);
    EXPECT_EQ(wm.LastRFrp.cz, 0);
    // A clear stores the whole records.
    EXPECT_EQ(wm.CheckIsFall(true), FALL_NONE);
    EXPECT_EQ(wm.LastLFrp.cx, 1);
    EXPECT_EQ(wm.LastRFrp.cz, 2);
}

// ---------------------------------------------------------------------------
// Combination

struct FootOnlyCase {
    double dCamHeight;
    double dGyroX;
    double dBallPz;
    FALLTYPE expected;
};

TEST_F(WmFallTest, FootDetectorAloneDecidesTheKindByHeightAndView)
{
    const FootOnlyCase cases[] = {
        {0.3, -5, 0, FALL_DOWN},   // high: by the rotation
        {0.3, 5, 0, FALL_UP},
        {0.3, 0, 0, FALL_DOWN},
        {0.15, 5, -20, FALL_UP},   // 0.15 is not low
        {0.1, -5, -20, FALL_UP},   // low: by the ball's vertical angle
        {0.1, 5, 20, FALL_DOWN},
        {0.1, 5, 0, FALL_UP},
    };
    for (const FootOnlyCase& c : cases) {
        wm = WorldModel();
        SenseParse = MsgParse();
        PrimeFeetFront();
        wm.m_vSelfPos.Vz = c.dCamHeight;
        wm.m_Gyro.dx = c.dGyroX;
        SenseParse.m_PolBallPos.PolPos.Pz = c.dBallPz;
        ::testing::internal::CaptureStdout();
        wm.UpdateFallState(0);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(wm.m_FallState, c.expected) << c.dCamHeight << " " << c.dGyroX << " " << c.dBallPz;
        EXPECT_EQ(out, "CheckIsFall_____frp   falldown0\nCheckIsFall\n");
        EXPECT_EQ(wm.sr1, FALL);
        EXPECT_EQ(wm.sr2, FALL_NONE);
    }
}

TEST_F(WmFallTest, GyroDecidesTheKindWheneverItFires)
{
    // The feet say front, the gyro says back: the gyro's kind is taken.
    PrimeFeetFront();
    wm.iNumX = 199;
    wm.iLastSignX = 1;
    wm.m_Gyro.dx = 150;
    ::testing::internal::CaptureStdout();
    wm.UpdateFallState(0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(wm.m_FallState, FALL_UP);
    EXPECT_EQ(out, "CheckIsFall_____frp   falldown0\nFall_Gyro\n");
}

TEST_F(WmFallTest, GyroAloneSetsTheStateAndWritesItsLine)
{
    wm.iNumX = 199;
    wm.iLastSignX = -1;
    wm.m_Gyro.dx = -150;
    ::testing::internal::CaptureStdout();
    wm.UpdateFallState(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Fall_Gyro\n");
    EXPECT_EQ(wm.m_FallState, FALL_DOWN);
}

TEST_F(WmFallTest, NothingDetectedWritesNothing)
{
    SetFeet(0, 20);
    wm.m_Gyro.dx = 30;
    ::testing::internal::CaptureStdout();
    for (int n = 0; n < 10; n++)
        wm.UpdateFallState(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
    EXPECT_EQ(wm.iNumX, 18); // both detectors ran every time
}

TEST_F(WmFallTest, RecordedFallFreezesUntilClearedWithOne)
{
    wm.iNumX = 199;
    wm.iLastSignX = -1;
    wm.m_Gyro.dx = -150;
    testing::internal::CaptureStdout();
    wm.UpdateFallState(0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(wm.m_FallState, FALL_DOWN);

    // Frozen: no detector runs, nothing is written.
    SetFeet(0.1, 20);
    wm.iNum_L = 7;
    ::testing::internal::CaptureStdout();
    for (int n = 0; n < 100; n++)
        wm.UpdateFallState(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(wm.m_FallState, FALL_DOWN);
    EXPECT_EQ(wm.iNum_L, 7);
    EXPECT_EQ(wm.iNumX, 0);

    // 2: detectors cleared, state kept.
    wm.iNumX = 77;
    wm.UpdateFallState(2);
    EXPECT_EQ(wm.m_FallState, FALL_DOWN);
    EXPECT_EQ(wm.iNumX, 0);
    EXPECT_EQ(wm.iNum_L, 0);
    EXPECT_EQ(wm.LastLFrp.cy, 0.1);
    EXPECT_EQ(wm.sr2, FALL_NONE);

    // 1: state cleared as well.
    wm.iNumY = 40;
    wm.sr1 = FALL;
    wm.UpdateFallState(1);
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
    EXPECT_EQ(wm.iNumY, 0);
    EXPECT_EQ(wm.sr1, FALL_NONE);
    EXPECT_EQ(wm.sr2, FALL_NONE);
}

// ---------------------------------------------------------------------------
// The whole cycle and recorded server messages

TEST_F(WmFallTest, NoDetectionWhileKicking)
{
    const std::vector<std::string> msgs = LoadCapture("fall.txt");
    ASSERT_GT(msgs.size(), 100u);
    SenseParse.Parse(msgs[0]);
    wm.iNumX = 250;
    wm.iLastSignX = 1;
    SenseParse.m_Gyro.dx = 150;
    wm.m_bIsKicking = true;
    for (int n = 0; n < 5; n++)
        wm.UpdateAll();
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
    EXPECT_EQ(wm.iNumX, 250); // counters kept across the kick
    wm.m_bIsKicking = false;
    testing::internal::CaptureStdout();
    wm.UpdateAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fall_Gyro\n");
    EXPECT_EQ(wm.m_FallState, FALL_UP);
}

struct CaptureRun {
    int iFirstFallCycle = -1;
    FALLTYPE state = FALL_NONE;
    std::string out; // what the cycle that detected the fall wrote
    bool bFinite = true;
};

CaptureRun RunCapture(const std::string& name)
{
    CaptureRun run;
    const std::vector<std::string> msgs = LoadCapture(name);
    for (size_t cycle = 0; cycle < msgs.size(); cycle++) {
        ::testing::internal::CaptureStdout();
        SenseParse.Parse(msgs[cycle]);
        wm.UpdateAll();
        std::string out = ::testing::internal::GetCapturedStdout();
        if (!std::isfinite(wm.m_vSelfPos.Vx) || !std::isfinite(wm.m_vSelfPos.Vy) ||
            !std::isfinite(wm.m_vSelfPos.Vz))
            run.bFinite = false;
        if (run.iFirstFallCycle < 0 && wm.m_FallState != FALL_NONE) {
            run.iFirstFallCycle = static_cast<int>(cycle);
            run.state = wm.m_FallState;
            run.out = out;
        }
    }
    return run;
}

TEST_F(WmFallTest, StandingCaptureReportsNoFall)
{
    ASSERT_FALSE(LoadCapture("standing.txt").empty());
    CaptureRun run = RunCapture("standing.txt");
    EXPECT_EQ(run.iFirstFallCycle, -1);
    EXPECT_EQ(wm.m_FallState, FALL_NONE);
    EXPECT_TRUE(run.bFinite);
}

TEST_F(WmFallTest, FallCaptureReportsAFrontFallWhileGoingDown)
{
    ASSERT_FALSE(LoadCapture("fall.txt").empty());
    CaptureRun run = RunCapture("fall.txt");
    std::cout << "fall.txt: first fall in cycle " << run.iFirstFallCycle << ", state "
              << run.state << ", lines: " << run.out;
    EXPECT_GE(run.iFirstFallCycle, 60);
    EXPECT_LE(run.iFirstFallCycle, 100);
    EXPECT_EQ(run.state, FALL_DOWN);
    // The gyro detector fired: its line and none of the foot detector.
    EXPECT_EQ(run.out, "Fall_Gyro\n");
    // Nothing clears it: the state stays to the end.
    EXPECT_EQ(wm.m_FallState, FALL_DOWN);
    EXPECT_TRUE(run.bFinite);
}

} // namespace

// A robot with toes (type 4) lies on its front on the tips of its toes, or on its back on the
// heels of its shorter foot bodies: read with its toes, the pressure reaches the front or back
// edge of a standard foot and the feet record the fall; read as a standard foot, it never does.
TEST_F(WmFallTest, ToesFoldedIntoTheFootShowFallsOfTheTypeWithToes)
{
    const std::string kHead = "(time (now 20.00))(GS (sl 0) (sr 0) (t 10.00) (pm PlayOn))(GYR (n torso) (rt 0.00 0.00 0.00))";
    struct Case {
        const char* what;
        std::string feet;
        FALLTYPE withToes, standard;
    };
    const Case cases[] = {
        {"face down on the toe tips",
         "(FRP (n rf1) (c 0.00 0.02 -0.01) (f 0.00 -3.00 12.00))(FRP (n lf1) (c 0.00 0.02 -0.01) (f 0.00 -3.00 12.00))",
         FALL_DOWN, FALL_UP}, // read as a standard foot: no load at all, taken for the back
        {"face up on the heels",
         "(FRP (n rf) (c 0.00 -0.06 -0.01) (f 0.00 3.00 20.00))(FRP (n lf) (c 0.00 -0.06 -0.01) (f 0.00 3.00 20.00))",
         FALL_UP, FALL_NONE},
        {"standing on foot and toe",
         "(FRP (n rf) (c 0.00 -0.02 -0.01) (f 0.00 -0.14 74.74))(FRP (n rf1) (c 0.00 -0.00 -0.01) (f 0.00 -0.14 32.22))"
         "(FRP (n lf) (c 0.00 -0.02 -0.01) (f 0.00 -0.14 74.74))(FRP (n lf1) (c 0.00 -0.00 -0.01) (f 0.00 -0.14 32.22))",
         FALL_NONE, FALL_NONE},
    };
    for (const Case& c : cases) {
        for (bool toes : {true, false}) {
            SetUp();
            SenseParse.m_bToes = toes;
            FALLTYPE seen = FALL_NONE;
            for (int i = 0; i < 60 && seen == FALL_NONE; ++i) {
                SenseParse.Parse(kHead + c.feet);
                wm.m_frp_lf = SenseParse.m_frp_lf;
                wm.m_frp_rf = SenseParse.m_frp_rf;
                seen = wm.CheckIsFall(false);
            }
            EXPECT_EQ(seen, toes ? c.withToes : c.standard) << c.what << (toes ? " with toes" : " as a standard foot");
        }
    }
    // Foot and toe pressure together: the forces add, the point is their weighted mean.
    SetUp();
    SenseParse.m_bToes = true;
    SenseParse.Parse(kHead + cases[2].feet);
    EXPECT_NEAR(SenseParse.m_frp_lf.dz, 74.74 + 32.22, 1e-9);
    EXPECT_NEAR(SenseParse.m_frp_lf.cy, (74.74 * (-0.0805 + 0.04 * 0.125 / 0.12) + 32.22 * (0.0445 + 0.02 * 0.036 / 0.04)) / 106.96,
                1e-9);
}
