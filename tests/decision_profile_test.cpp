// The play profile (--style=match): its kick aim, the tilted head's command
// and the vision it levels for the localisation, and lying told by the
// accelerometer; run on the global objects with synthesized messages.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "acthandle.h"
#include "decision.h"
#include "decision_globals.h"
#include "msgparse.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

TEST(ProfileAim, PointOfTheGoalMouthNeverBehindTheBall)
{
    struct Case {
        double bx, by; // ball
        double ax, ay; // aim point
    };
    const Case cases[] = {
        {0, 0, 15, 0},        // centre: the goal centre
        {5, 3, 15, 0.6},      // wide left: 0.45 m inside the left post
        {10, -2, 15, -0.6},   // wide right
        {-12, 0.4, 15, 0.4},  // within the aim band: straight at the goal line
        {14.8, 0.2, 15.3, 0.2}, // at the goal line: 0.5 m beyond the ball
        {15.2, -3, 15.7, -0.6}, // behind it: still forward
    };
    for (const Case& c : cases) {
        const Vector a = GoalAimPoint(Vector(c.bx, c.by, 0.042), Vector(15, 0, 0));
        EXPECT_NEAR(a.Vx, c.ax, 1e-12) << c.bx << "," << c.by;
        EXPECT_NEAR(a.Vy, c.ay, 1e-12) << c.bx << "," << c.by;
        EXPECT_GT(a.Vx - c.bx, 0) << "a kick toward the own half at " << c.bx << "," << c.by;
    }
}

TEST(ProfileAim, OwnKickInsAndCornersGoIntoTheField)
{
    struct Case {
        double bx, by; // ball
        double ax, ay; // aim point (z -1: no set-play aim)
    };
    const Case cases[] = {
        {0, 10, 4, 4},               // kick-in at the half-way line: ahead, toward the middle
        {-10, -10, -6, -4},          // in the own half
        {13.5, -10, 12.5, -4},       // near the opponent's corner: no further than x = 12.5
        {14.958, 5.483, 14.3, 0},    // the referee's corner spot: along the goal line, into the field
        {14.958, -5.483, 14.3, 0},
        {5, 3, 0, 0},                // a ball on neither line
    };
    for (const Case& c : cases) {
        const Vector a = SetPlayAimPoint(Vector(c.bx, c.by, 0.042));
        if (c.ax == 0 && c.ay == 0) {
            EXPECT_EQ(a.Vz, -1) << c.bx << "," << c.by;
            continue;
        }
        EXPECT_NEAR(a.Vx, c.ax, 1e-12) << c.bx << "," << c.by;
        EXPECT_NEAR(a.Vy, c.ay, 1e-12) << c.bx << "," << c.by;
        EXPECT_LT(std::fabs(a.Vy), std::fabs(c.by)) << "not toward the middle at " << c.bx << "," << c.by;
        EXPECT_LE(a.Vx, 14.3) << "not into the field at " << c.bx << "," << c.by;
    }
}

TEST(ProfileAim, TheWalkGoesRoundABallInItsWay)
{
    // The ball at the origin, the kick along +x: the kick point 0.35 m behind it.
    const Vector ball(0, 0, 0), behind(-0.35, 0, 0);
    struct Case {
        const char* what;
        double sx, sy;  // the robot
        bool bDetourBefore;
        bool bDetour;   // the way goes round
        double py;      // the side of the point beside the ball (sign), when it does
    };
    const Case cases[] = {
        {"behind the ball: straight to the kick point", -2, 0.3, false, false, 0},
        {"ahead of the ball on the line: round it", 2, 0, false, true, 1},
        {"ahead, a little to the right: round on the right", 2, -0.1, false, true, -1},
        {"ahead but wide: the straight way is clear", 1, 1.5, false, false, 0},
        {"beside the ball, the way 0.27 m clear: a new detour does not start", -0.1, -0.3, false, false, 0},
        {"the same place during a detour: it goes on", -0.1, -0.3, true, true, -1},
        {"at the point beside the ball: the detour ends", -0.5, 0.8, true, false, 0},
    };
    for (const Case& c : cases) {
        bool bDetour = c.bDetourBefore;
        const Vector p = RoundTheBallPoint(Vector(c.sx, c.sy, 0), ball, behind, bDetour);
        EXPECT_EQ(bDetour, c.bDetour) << c.what;
        if (!c.bDetour) {
            EXPECT_TRUE(p == behind) << c.what;
            continue;
        }
        EXPECT_NEAR(p.Vx, -0.5, 1e-12) << c.what;
        EXPECT_NEAR(p.Vy, 0.8 * c.py, 1e-12) << c.what;
        // From the point beside the ball the way to the kick point is clear of it.
        bool bAgain = true;
        EXPECT_TRUE(RoundTheBallPoint(p, ball, behind, bAgain) == behind) << c.what;
    }
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDecisionGlobals(); }
    // Number 5 of the left team under the profile (or not), with its landmark
    // table, in play mode sMode since the last cycle.
    void Number5(const char* sMode, bool bProfile = true)
    {
        SetUp();
        wm.m_bMatchStyle = bProfile;
        wm.m_iUnum = 5;
        wm.m_bIsLeft = true;
        wm.InitFlagPos();
        wm.m_sPlayMode = wm.m_sPrevPlayMode = sMode;
    }
    // One decision cycle; the joint command it makes.
    static std::string Cycle()
    {
        ACT.ClearControl();
        timer.CheckTimer();
        testing::internal::CaptureStdout();
        decision.Do();
        testing::internal::GetCapturedStdout();
        return ACT.MakeCommand();
    }
};

TEST_F(ProfileTest, FieldPlayerCyclesAimAtTheGoalAndHoldTheHeadDown)
{
    for (bool bProfile : {false, true}) {
        SetUp();
        wm.m_sTeamName = "PELK2013";
        wm.m_iUnum = 5;
        wm.m_sPlayMode = "PlayOn";
        wm.m_vBallPos = Vector(4, 2, 0.042);
        wm.m_vSelfPos = Vector(0, 0, 0.5);
        wm.m_bMatchStyle = bProfile;
        const Vector t = decision.AttackTarget();
        EXPECT_NEAR(t.Vx, bProfile ? 15 : 6, 1e-12);
        EXPECT_NEAR(t.Vy, bProfile ? 0.6 : 0, 1e-12);
        ACT.ClearControl();
        testing::internal::CaptureStdout();
        decision.Do();
        testing::internal::GetCapturedStdout();
        const std::string cmd = ACT.MakeCommand();
        // Level head: the pitch joint driven at (-30 - 0) * 0.05 rad/s under
        // the profile; the standard squat leaves it to the motion's own row.
        if (bProfile)
            EXPECT_NE(cmd.find("(he2 -1.5)"), std::string::npos) << cmd;
        else
            EXPECT_EQ(cmd.find("(he2 -1.5)"), std::string::npos) << cmd;
    }
}

// ------------------------------------------------- vision through the tilted head

const double kFlag[8][3] = {{-15, 10, 0},  {-15, 1.05, 0.6}, {-15, -1.05, 0.6}, {-15, -10, 0},
                            {15, 10, 0},   {15, 1.05, 0.6},  {15, -1.05, 0.6},  {15, -10, 0}};
const char* const kFlagName[8] = {"F1L", "G1L", "G2L", "F2L", "F1R", "G1R", "G2R", "F2R"};

std::string Num(double d)
{
    std::ostringstream os;
    os << std::fixed << std::setprecision(10) << d;
    return os.str();
}

// The camera at (x, y, z) with heading h (degrees), pitched down by t: its
// forward, left and up axes in the field, and a point's polar coordinates in them.
std::string SeenThroughTiltedCamera(double x, double y, double z, double h, double t, double px, double py,
                                    double pz)
{
    const double hr = h * M_PI / 180, tr = t * M_PI / 180;
    const double f[3] = {cos(tr) * cos(hr), cos(tr) * sin(hr), -sin(tr)};
    const double l[3] = {-sin(hr), cos(hr), 0};
    const double u[3] = {sin(tr) * cos(hr), sin(tr) * sin(hr), cos(tr)};
    const double r[3] = {px - x, py - y, pz - z};
    const double cf = r[0] * f[0] + r[1] * f[1] + r[2] * f[2];
    const double cl = r[0] * l[0] + r[1] * l[1] + r[2] * l[2];
    const double cu = r[0] * u[0] + r[1] * u[1] + r[2] * u[2];
    const double d = sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    return "(pol " + Num(d) + " " + Num(atan2(cl, cf) * 180 / M_PI) + " " + Num(asin(cu / d) * 180 / M_PI) + ")";
}

// One play-on message: the head pitch joint at dPitch degrees, the flags
// iFirst to iLast and the ball seen exactly from the pose.
std::string TiltedMessage(double x, double y, double z, double h, double dPitch, int iFirst, int iLast,
                          double bx, double by)
{
    const double t = -kHeadPitchSign * dPitch;
    std::string s = "(time (now 10.0))(GS (unum 5) (team left) (sl 0) (sr 0) (t 5.00) (pm PlayOn))"
                    "(GYR (n torso) (rt 0.00 0.00 0.00))(ACC (n torso) (a 0.00 0.00 9.81))"
                    "(HJ (n hj1) (ax 0.00))(HJ (n hj2) (ax " + Num(dPitch) + "))(See";
    for (int i = iFirst; i <= iLast; i++)
        s += " (" + std::string(kFlagName[i]) + " "
             + SeenThroughTiltedCamera(x, y, z, h, t, kFlag[i][0], kFlag[i][1], kFlag[i][2]) + ")";
    s += " (B " + SeenThroughTiltedCamera(x, y, z, h, t, bx, by, 0.042) + "))";
    return s;
}

TEST_F(ProfileTest, TiltedHeadStillLocalisesExactly)
{
    struct Case {
        const char* what;
        int iFirst, iLast; // flags in view
    };
    const Case cases[] = {{"all eight landmarks", 0, 7}, {"the four ahead", 4, 7}};
    for (const Case& c : cases) {
        for (bool bProfile : {true, false}) {
            SetUp();
            wm.m_bMatchStyle = bProfile;
            // The ball 0.2 m ahead of the feet: 66 degrees below level, in view of the tilted camera.
            // Repeated: the start-up filter refuses the first far estimates.
            for (int i = 0; i < 8; i++) {
                SenseParse.Parse(TiltedMessage(-3, 0.5, 0.5, 10, -30, c.iFirst, c.iLast, -2.8, 0.55));
                wm.UpdateAll();
            }
            const double dPos = hypot(wm.m_vSelfPos.Vx + 3, wm.m_vSelfPos.Vy - 0.5);
            const double dBall = hypot(wm.m_vBallPos.Vx + 2.8, wm.m_vBallPos.Vy - 0.55);
            if (bProfile) {
                EXPECT_LT(dPos, 1e-6) << c.what;
                EXPECT_NEAR(wm.m_vSelfPos.Vz, 0.5, 1e-6) << c.what;
                EXPECT_NEAR(NormalizeDegrees(wm.m_dBodyAng - 10), 0, 1e-6) << c.what;
                EXPECT_LT(dBall, 1e-6) << c.what;
            } else {
                // Read as a level camera, the same view puts the robot or the
                // ball centimetres off, or is refused as a tilted view.
                EXPECT_TRUE(dPos > 0.05 || dBall > 0.05 || fabs(NormalizeDegrees(wm.m_dBodyAng - 10)) > 1
                            || wm.m_bViewTilted)
                    << c.what;
            }
        }
    }
}

TEST(ProfileVision, LevelPolarUndoesThePitchAndKeepsTheDistance)
{
    // Straight ahead of a camera pitched down by 30 degrees lies 30 degrees below level.
    const Polar a = LevelPolar(Polar(2, 0, 0), 30);
    EXPECT_NEAR(a.Px, 2, 1e-12);
    EXPECT_NEAR(a.Py, 0, 1e-12);
    EXPECT_NEAR(a.Pz, -30, 1e-12);
    // No pitch: unchanged.
    const Polar b = LevelPolar(Polar(5, 40, 3), 0);
    EXPECT_NEAR(b.Py, 40, 1e-12);
    EXPECT_NEAR(b.Pz, 3, 1e-12);
}

// ------------------------------------------------- lying told by the accelerometer

std::string AccMessage(double ax, double ay, double az)
{
    return "(time (now 10.0))(GS (unum 5) (team left) (t 5.00) (pm PlayOn))(GYR (n torso) (rt 0.00 0.00 0.00))"
           "(ACC (n torso) (a " + Num(ax) + " " + Num(ay) + " " + Num(az) + "))(HJ (n hj1) (ax 0.00))";
}

TEST_F(ProfileTest, TorsoFarFromUprightForHalfASecondIsAFall)
{
    struct Case {
        const char* what;
        double ax, ay, az;
        int cycles;
        bool bProfile;
        FALLTYPE expect;
    };
    const Case cases[] = {
        {"standing", 0, 0, 9.81, 100, true, FALL_NONE},
        {"face down (the real capture's last ACC)", 0, -5.41, -8.18, 25, true, FALL_DOWN},
        {"face up", 0.3, 9.6, 1.0, 25, true, FALL_UP},
        {"on the side, forward axis a little up", 9.5, 1.0, 2.0, 25, true, FALL_UP},
        {"one cycle short", 0, -5.41, -8.18, 24, true, FALL_NONE},
        {"no reading (all zero)", 0, 0, 0, 100, true, FALL_NONE},
        {"without the profile", 0, -5.41, -8.18, 100, false, FALL_NONE},
    };
    for (const Case& c : cases) {
        SetUp();
        wm.m_bMatchStyle = c.bProfile;
        // A kick under way holds the other fall checks back; this one still counts.
        wm.m_bIsKicking = true;
        for (int i = 0; i < c.cycles; i++) {
            SenseParse.Parse(AccMessage(c.ax, c.ay, c.az));
            testing::internal::CaptureStdout();
            wm.UpdateAll();
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(wm.m_FallState, c.expect) << c.what;
    }
}

// ------------------------------------------------- the search for a lost ball

TEST_F(ProfileTest, LostBallIsSearchedByPanningTheHeadThenByTurning)
{
    wm.m_sTeamName = "PELK2013";
    wm.m_iUnum = 5;
    wm.m_sPlayMode = "PlayOn";
    wm.m_bMatchStyle = true;
    wm.m_bSteadyKick = true;
    wm.m_bBallConfirmed = false;
    decision.Motion_State = ACTION_READY;
    auto legsDriven = [](const std::string& cmd) {
        return cmd.find("(lle") != std::string::npos || cmd.find("(rle") != std::string::npos;
    };
    // The pan: the yaw target moves 2 degrees a cycle (speed (target - 0) * 0.2), the legs stand.
    std::string cmd = Cycle();
    EXPECT_NE(cmd.find("(he1 0.4)"), std::string::npos) << cmd;
    EXPECT_NE(cmd.find("(he2 -1.5)"), std::string::npos) << cmd;
    EXPECT_FALSE(legsDriven(cmd)) << cmd;
    for (int i = 2; i <= 50; i++)
        cmd = Cycle();
    EXPECT_NE(cmd.find("(he1 20)"), std::string::npos) << "at the left end: " << cmd;
    for (int i = 51; i <= 149; i++) {
        cmd = Cycle();
        ASSERT_FALSE(legsDriven(cmd)) << "cycle " << i << ": " << cmd;
    }
    EXPECT_NE(cmd.find("(he1 -19.6)"), std::string::npos) << "near the right end: " << cmd;
    cmd = Cycle();
    EXPECT_NE(cmd.find("(he1 0)"), std::string::npos) << "the pan ends: " << cmd;
    // Not found: a turning step, the head straight.
    cmd = Cycle();
    EXPECT_TRUE(legsDriven(cmd)) << cmd;
    EXPECT_EQ(cmd.find("(he1 "), std::string::npos) << cmd;
    EXPECT_EQ(decision.m_MatchSearch.iPhase, 2);
}

TEST_F(ProfileTest, HeadLooksRoundWhenNoTwoLandmarksHaveFixedThePose)
{
    struct Case {
        const char* what;
        double dFixedAgo; // seconds since two landmarks last fixed the pose
        MOTION_STATE state;
        const char* he1;  // the head yaw command of the first cycle (none: the yaw is not moved)
    };
    const Case cases[] = {
        {"fixed 0.5 s ago: the head looks ahead", 0.5, ACTION_READY, nullptr},
        {"no fix for 1.5 s: the pan starts to the left", 1.5, ACTION_READY, "(he1 0.8)"},
        {"no fix for 1.5 s, but lining up: the ball at the feet stays in view", 1.5, MICRO_PERIOD, nullptr},
    };
    auto yawMoved = [](const std::string& cmd) {
        const size_t p = cmd.find("(he1 ");
        return p != std::string::npos && cmd.compare(p, 7, "(he1 0)") != 0;
    };
    for (const Case& c : cases) {
        Number5("PlayOn");
        wm.m_sTeamName = "PELK2013";
        wm.m_bSteadyKick = true;
        wm.m_vSelfPos = Vector(0, 0, 0.5);
        wm.m_vBallPos = Vector(3, 1, 0.042);
        wm.m_dServerTime = 10;
        wm.m_dPoseFixedAt = 10 - c.dFixedAgo;
        decision.Motion_State = c.state;
        const std::string cmd = Cycle();
        if (c.he1)
            EXPECT_NE(cmd.find(c.he1), std::string::npos) << c.what << ": " << cmd;
        else
            EXPECT_FALSE(yawMoved(cmd)) << c.what << ": " << cmd;
    }
    // The pan goes on until two landmarks fix the pose, then the head turns back.
    Number5("PlayOn");
    wm.m_sTeamName = "PELK2013";
    wm.m_vSelfPos = Vector(0, 0, 0.5);
    wm.m_vBallPos = Vector(3, 1, 0.042);
    wm.m_dServerTime = 10;
    wm.m_dPoseFixedAt = 8;
    std::string cmd;
    for (int i = 0; i < 10; i++)
        cmd = Cycle();
    EXPECT_NE(cmd.find("(he1 8)"), std::string::npos) << cmd;
    wm.m_dPoseFixedAt = wm.m_dServerTime;
    cmd = Cycle();
    EXPECT_FALSE(yawMoved(cmd)) << cmd;
    EXPECT_FALSE(decision.m_LookRound.bOn);
}

TEST_F(ProfileTest, TwoLandmarksFixAPoseFarFromTheKeptOneAtOnce)
{
    for (bool bProfile : {true, false}) {
        SetUp();
        wm.m_bMatchStyle = bProfile;
        for (int i = 0; i < 8; i++) {
            SenseParse.Parse(TiltedMessage(-3, 0.5, 0.5, 10, bProfile ? -30 : 0, 0, 7, -2.8, 0.55));
            wm.UpdateAll();
        }
        ASSERT_LT(hypot(wm.m_vSelfPos.Vx + 3, wm.m_vSelfPos.Vy - 0.5), 0.05);
        // Moved 1.3 m unseen (the kept pose is off); two landmarks ahead fix it.
        SenseParse.Parse(TiltedMessage(-3, -0.8, 0.5, 10, bProfile ? -30 : 0, 5, 6, -2.8, -0.75));
        wm.UpdateAll();
        const double dNew = hypot(wm.m_vSelfPos.Vx + 3, wm.m_vSelfPos.Vy + 0.8);
        if (bProfile)
            EXPECT_LT(dNew, 1e-6);
        else
            EXPECT_GT(dNew, 1.2) << "the standard filter waits for six such estimates";
    }
}

TEST_F(ProfileTest, KeptBallMissingFromTheViewIsLost)
{
    struct Case {
        const char* what;
        double bx, by; // kept ball; the robot at the origin looks along +x
        int views;     // vision messages without the ball
        bool bProfile;
        bool bLost;
    };
    const Case cases[] = {
        {"ahead, four views", 2, 0, 4, true, true},
        {"ahead, three views", 2, 0, 3, true, false},
        {"40 degrees to the left", 2, 1.68, 4, true, true},
        {"beside (out of view)", 0, 2, 10, true, false},
        {"at the feet (below the view)", 0.2, 0, 10, true, false},
        {"without the profile", 2, 0, 10, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        wm.m_bMatchStyle = c.bProfile;
        wm.m_vSelfPos = Vector(0, 0, 0.5);
        wm.m_dFaceAng = 0;
        wm.m_vBallPos = Vector(c.bx, c.by, 0.042);
        wm.m_bBallConfirmed = true;
        SenseParse.m_bThisCycleHaveSeeInfo = true;
        SenseParse.m_PolBallPos.bCanSee = false;
        for (int i = 0; i < c.views; i++)
            if (c.bProfile)
                wm.CheckBallMissingFromView();
        EXPECT_EQ(wm.IsBallLost(), c.bLost) << c.what;
    }
}

TEST_F(ProfileTest, OwnSetPlaysArePlayedTheOpponentsAreNot)
{
    struct Case {
        const char* mode;
        bool bLeft;
        bool bProfile;
        bool bPlays;
    };
    const Case cases[] = {
        {"KickOff_Left", true, true, true},      {"KickOff_Left", true, false, false},
        {"KickOff_Right", true, true, false},    {"KickOff_Right", false, true, true},
        {"KickIn_Left", true, true, true},       {"corner_kick_left", true, true, true},
        {"goal_kick_left", true, true, true},    {"free_kick_left", true, true, true},
        {"free_kick_right", true, true, false},  {"BeforeKickOff", true, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        wm.m_sTeamName = "PELK2013";
        wm.m_iUnum = 5;
        wm.m_bIsLeft = c.bLeft;
        wm.m_sPlayMode = c.mode;
        wm.m_bMatchStyle = c.bProfile;
        wm.m_bSteadyKick = c.bProfile;
        wm.m_vSelfPos = Vector(-3, 0, 0.5);
        wm.m_vBallPos = Vector(0, 0, 0.042);
        decision.Motion_State = ACTION_READY;
        decision.m_FreeMan_DO.bBeamOver = true;
        ACT.ClearControl();
        testing::internal::CaptureStdout();
        decision.Do();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(decision.Motion_State == WALK_PERIOD, c.bPlays) << c.mode << " left " << c.bLeft;
    }
}

TEST_F(ProfileTest, OnlyNearTheOwnGoalTheWalkGoesRoundTheBall)
{
    struct Case {
        const char* what;
        int unum;
        double bx;     // the ball at (bx, 0); the robot 1 m ahead of it, on the aim's side
        bool bRound;
    };
    const Case cases[] = {
        {"midfield: straight to the kick point", 5, 0, false},
        {"in the own third: round the ball", 5, -10, true},
        {"the keeper, anywhere", kProfileKeeperUnum, -13, true},
    };
    for (const Case& c : cases) {
        SetUp();
        wm.m_sTeamName = "PELK2013";
        wm.m_iUnum = c.unum;
        wm.m_bIsLeft = true;
        wm.m_sPlayMode = "PlayOn";
        wm.m_bMatchStyle = wm.m_bSteadyKick = true;
        wm.m_vOppGoalPos = Vector(15, 0, 0);
        wm.m_vMyGoalPos = Vector(-15, 0, 0);
        wm.m_vBallPos = Vector(c.bx, 0, 0.042);
        const Vector aim = decision.AttackTarget();
        Vector dir = aim - wm.m_vBallPos;
        dir.Vz = 0;
        dir = dir / dir.GetMod();
        wm.m_vSelfPos = wm.m_vBallPos + dir * 1.0;
        const Vector behind = wm.GetShootPos(aim, 0.35);
        const Vector p = decision.EstimateAttackPoint();
        EXPECT_EQ(decision.m_bAttackDetour, c.bRound) << c.what;
        EXPECT_EQ(p == behind, !c.bRound) << c.what;
    }
}

TEST_F(ProfileTest, CornerAndGoalKickBallLiesOnTheRefereesSpot)
{
    struct Case {
        const char* mode;
        bool bLeft;
        double keptY;   // the kept ball's y as the mode begins
        bool bProfile;
        double x, y;    // the ball then (team frame)
    };
    const Case cases[] = {
        {"corner_kick_left", true, -4, true, 14.958, -5.483},   // own corner, on the ball's side
        {"corner_kick_left", true, 3, true, 14.958, 5.483},
        {"corner_kick_left", false, 3, true, -14.958, 5.483},   // the opponent's
        {"corner_kick_right", false, -1, true, 14.958, -5.483},
        {"goal_kick_left", true, 2, true, -14, 0},              // own goal kick
        {"goal_kick_left", false, 2, true, 14, 0},
        {"KickIn_Left", true, 2, true, 3, 2},                   // no spot: the ball stays
        {"corner_kick_left", true, -4, false, 3, -4},           // without the profile: the ball stays
    };
    for (const Case& c : cases) {
        SetUp();
        wm.m_bMatchStyle = c.bProfile;
        wm.m_bIsLeft = c.bLeft;
        wm.m_sPrevPlayMode = "PlayOn";
        wm.m_sPlayMode = c.mode;
        wm.m_bHaveSeenVision = true;
        wm.m_bBallConfirmed = false;
        SenseParse.m_PolBallPos.bCanSee = false;
        wm.m_vBallPos = Vector(3, c.keptY, 0.042);
        wm.UpdateBallPos();
        const bool bSpot = c.bProfile && std::string(c.mode) != "KickIn_Left";
        // A cycle later the side stays, wherever the kept ball was.
        wm.m_sPrevPlayMode = c.mode;
        if (bSpot)
            wm.m_vBallPos.Vy = -wm.m_vBallPos.Vy;
        wm.UpdateBallPos();
        EXPECT_NEAR(wm.m_vBallPos.Vx, c.x, 1e-12) << c.mode << " left " << c.bLeft;
        EXPECT_NEAR(wm.m_vBallPos.Vy, c.y, 1e-12) << c.mode << " left " << c.bLeft;
        EXPECT_EQ(wm.IsBallLost(), !bSpot) << c.mode << " left " << c.bLeft;
    }
    // A ball seen near the spot (the own pose a little off) is taken where
    // it is seen; one seen at the other corner's spot turns the side to it;
    // one seen far from either leaves the spot.
    struct Seen {
        const char* what;
        double bx, by;   // where it is seen (field)
        double x, y;     // the ball then
    };
    const Seen seen[] = {
        {"at the other spot", 14.958, -5.483, 14.958, -5.483},
        {"0.3 m off the other spot", 14.8, -5.2, 14.8, -5.2},
        {"0.3 m off the kept spot", 14.8, 5.2, 14.8, 5.2},
        {"far from both spots", 10, 0, 14.958, 5.483},
    };
    for (const Seen& c : seen) {
        Number5("corner_kick_left");
        wm.m_dSpotSide = 1;
        wm.m_vSelfPos = Vector(13, 0, 0.5);
        wm.m_dFaceAng = 0;
        SenseParse.m_PolBallPos.bCanSee = true;
        const Vector rel(c.bx - 13, c.by, 0.042 - 0.5);
        SenseParse.m_PolBallPos.PolPos = Polar(rel.GetMod(), std::atan2(rel.Vy, rel.Vx) * 180 / M_PI,
                                               std::asin(rel.Vz / rel.GetMod()) * 180 / M_PI);
        wm.UpdateBallPos();
        EXPECT_NEAR(wm.m_vBallPos.Vx, c.x, 1e-6) << c.what;
        EXPECT_NEAR(wm.m_vBallPos.Vy, c.y, 1e-6) << c.what;
        EXPECT_FALSE(wm.IsBallLost()) << c.what;
    }
}

// When a mode begins the referee may have moved robots and ball, except at
// the team's own kick-in, corner, goal kick or free kick, where it moves only
// the other team's robots: there the kept ball stays known.
TEST_F(ProfileTest, OwnSetPlayKeepsBallAndPoseKnown)
{
    struct Case {
        const char* mode;
        bool bProfile;
        bool bKept;
    };
    const Case cases[] = {
        {"KickIn_Left", true, true},        {"free_kick_left", true, true},
        {"direct_free_kick_left", true, true}, {"KickIn_Right", true, false},
        {"KickOff_Left", true, false},      {"free_kick_right", true, false},
        {"KickIn_Left", false, false},
    };
    for (const Case& c : cases) {
        Number5("PlayOn", c.bProfile);
        wm.m_sPlayMode = c.mode;
        wm.m_vSelfPos = Vector(0, 8, 0.5);
        wm.m_vBallPos = Vector(1, 9.9, 0.042);
        wm.m_bBallConfirmed = true;
        SenseParse.m_PolBallPos.bCanSee = false;
        EXPECT_EQ(wm.PlacementsMayHaveMoved(), !c.bKept) << c.mode << " profile " << c.bProfile;
        wm.UpdateBallPos();
        EXPECT_EQ(wm.IsBallLost(), !c.bKept) << c.mode << " profile " << c.bProfile;
    }
}

// The referee holds a corner's or goal kick's ball on its spot: a spot in
// view without the ball does not lose it (a flickering lost ball stopped every
// walk of the team), and a corner's ball then lies on the other spot.
TEST_F(ProfileTest, SpotInViewWithoutTheBallKeepsItKnown)
{
    struct Case {
        const char* mode;
        double y; // the ball after the views
    };
    const Case cases[] = {
        {"corner_kick_left", -5.483},
        {"goal_kick_left", 0},
    };
    for (const Case& c : cases) {
        Number5(c.mode);
        wm.m_dSpotSide = 1;
        // Looking at the kept spot: (14.958, 5.483) from (12, 0), or (-14, 0) from (-10, 0).
        const bool bCorner = std::string(c.mode).find("corner") != std::string::npos;
        wm.m_vSelfPos = bCorner ? Vector(12, 0, 0.5) : Vector(-10, 0, 0.5);
        wm.m_dFaceAng = bCorner ? std::atan2(5.483, 2.958) * 180 / M_PI : 180;
        wm.m_bHaveSeenVision = true;
        SenseParse.m_bThisCycleHaveSeeInfo = true;
        SenseParse.m_PolBallPos.bCanSee = false;
        for (int i = 0; i < 12; i++) {
            wm.UpdateBallPos();
            wm.CheckBallMissingFromView();
            EXPECT_FALSE(wm.IsBallLost()) << c.mode << " view " << i;
        }
        wm.UpdateBallPos();
        EXPECT_NEAR(wm.m_vBallPos.Vx, bCorner ? 14.958 : -14, 1e-9) << c.mode;
        EXPECT_NEAR(wm.m_vBallPos.Vy, c.y, 1e-9) << c.mode;
    }
}

TEST_F(ProfileTest, BallSeenAgainAfterItWasLostIsTakenAtOnce)
{
    for (bool bProfile : {false, true}) {
        Number5("PlayOn", bProfile);
        wm.m_vSelfPos = Vector(1, 1, 0.5);
        wm.m_dFaceAng = 20;
        wm.m_bHaveSeenVision = true;
        SenseParse.m_PolBallPos.bCanSee = true;
        SenseParse.m_PolBallPos.PolPos = Polar(2, 10, -14);
        const Vector p = wm.GetObjPos(SenseParse.m_PolBallPos.PolPos);
        // Kept 5 m away, and lost: the referee moved it.
        VecPosInfo kept;
        kept.vPos = Vector(p.Vx - 5, p.Vy, p.Vz);
        wm.BallPosQ.enQueueEx(kept);
        wm.m_vBallPos = kept.vPos;
        wm.m_bBallConfirmed = false;
        wm.UpdateBallPos();
        EXPECT_EQ(wm.m_vBallPos == p, bProfile) << "profile " << bProfile;
        EXPECT_FALSE(wm.IsBallLost());
        // A jump of a ball that was not lost is still refused.
        const Vector far(p.Vx + 3, p.Vy, p.Vz);
        kept.vPos = far;
        wm.BallPosQ.enQueueEx(kept);
        wm.m_vBallPos = far;
        wm.UpdateBallPos();
        EXPECT_TRUE(wm.m_vBallPos == far) << "profile " << bProfile;
    }
}

} // namespace

// A line-up whose robot seems to have left the point where its walk ended: the
// standard player stops and walks again; under the profile, in play on and in an
// own set play, it goes on while the ball lies at its feet (near the goal line the
// pose estimate jumps by 0.4 m while the robot stands still, and the line-up's own
// steps carry it past the drift allowed), and stops once the ball is out of reach.
// In the opponent's set plays it stops.
TEST_F(ProfileTest, LineUpGoesOnWhileTheBallIsAtTheFeet)
{
    struct Case {
        const char* what;
        bool bProfile;
        const char* sMode;
        double dBall;  // the ball this far ahead of the robot (m)
        bool bDrifted; // 0.4 m from where the walk ended, or on that point
        bool bGoesOn;
    };
    const Case cases[] = {
        {"standard: drifted, so it walks again", false, "corner_kick_left", 0.3, true, false},
        {"profile, own corner: the ball at the feet, the line-up goes on", true, "corner_kick_left", 0.3, true, true},
        {"profile, own goal kick: the ball just within reach", true, "goal_kick_left", 0.6, true, true},
        {"profile, own corner: the ball out of reach, it walks again", true, "corner_kick_left", 0.7, true, false},
        {"profile, play on: the ball at the feet, the line-up goes on", true, "PlayOn", 0.3, true, true},
        {"profile, play on: the ball out of reach, it walks again", true, "PlayOn", 0.7, true, false},
        {"standard, play on: drifted, so it walks again", false, "PlayOn", 0.3, true, false},
        {"profile, the opponent's corner: it walks again", true, "corner_kick_right", 0.3, true, false},
        // Not drifted: outside play-on a ball gone from the feet (put on its spot) ends the line-up.
        {"profile, own corner, the ball 0.9 m away", true, "corner_kick_left", 0.9, false, true},
        {"profile, own corner, the ball put on its spot 3 m away", true, "corner_kick_left", 3, false, false},
        {"profile, the opponent's kick-in, the ball 1.5 m away", true, "KickIn_Right", 1.5, false, false},
        {"profile, play on, the ball 3 m away: the line-up goes on", true, "PlayOn", 3, false, true},
        {"standard, own corner, the ball 3 m away: the line-up goes on", false, "corner_kick_left", 3, false,
         true},
    };
    for (const Case& c : cases) {
        Number5(c.sMode, c.bProfile);
        wm.m_bSteadyKick = c.bProfile;
        wm.m_vOppGoalPos = Vector(15, 0, 0);
        wm.m_vMyGoalPos = Vector(-15, 0, 0);
        wm.m_vSelfPos = Vector(14.6, -5.7, 0.35);
        wm.m_dBodyAng = 90;
        wm.m_vBallPos = Vector(14.6, -5.7 + c.dBall, 0.042);
        wm.m_bBallConfirmed = true;
        decision.Motion_State = MICRO_PERIOD;
        // 0.4 m away is more than the drift allowed.
        decision.Attack_Point = c.bDrifted ? Vector(15.0, -5.7, 0) : wm.m_vSelfPos;
        testing::internal::CaptureStdout();
        decision.FreeMan_Attack();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(decision.Motion_State == MICRO_PERIOD, c.bGoesOn) << c.what;
    }
}

// Late in an own set play a taker near the ball and behind it walks through
// the ball (a touch puts it in play) instead of lining up.
TEST_F(ProfileTest, LateSetPlayTakerWalksThroughTheBall)
{
    struct Case {
        const char* what;
        bool bProfile;
        const char* sMode;
        double dSince; // seconds since the mode began
        double x;      // the robot on the line to the goal, the ball at the origin
        bool bPushes;
        double bx = 0, by = 0; // or the ball here, the robot x from it along the goal line
    };
    const Case cases[] = {
        {"own free kick, 11 s in, 1 m behind the ball", true, "free_kick_left", 11, -1, true},
        {"own kick-in, 11 s in, 1.4 m behind", true, "KickIn_Left", 11, -1.4, true},
        {"10 s in: it lines up", true, "free_kick_left", 10, -1, false},
        {"2 m behind: out of reach", true, "free_kick_left", 11, -2, false},
        {"beyond the ball: the walk would push it back", true, "free_kick_left", 11, 1, false},
        {"own goal kick (the ball must leave the area)", true, "goal_kick_left", 11, -1, false},
        {"own kick-off", true, "KickOff_Left", 11, -1, false},
        {"the opponent's free kick", true, "free_kick_right", 11, -1, false},
        {"play on", true, "PlayOn", 11, -1, false},
        {"standard player", false, "free_kick_left", 11, -1, false},
        // A corner taker at the side of the ball, off the line to the corner's aim: beyond
        // the goal line it pushes the ball into the field, on the field it would push it out.
        {"own corner, beyond the goal line", true, "corner_kick_left", 11, 0.4, true, 14.958, 5.483},
        {"own corner, on the field: the ball would go out", true, "corner_kick_left", 11, -0.4, false, 14.958, 5.483},
        {"own corner, beyond the goal line, 10 s in", true, "corner_kick_left", 10, 0.4, false, 14.958, 5.483},
    };
    for (const Case& c : cases) {
        Number5(c.sMode, c.bProfile);
        wm.m_vOppGoalPos = Vector(15, 0, 0);
        wm.m_vMyGoalPos = Vector(-15, 0, 0);
        wm.m_vSelfPos = Vector(c.bx + c.x, c.by, 0.35);
        wm.m_dBodyAng = c.x < 0 ? 0 : 180;
        wm.m_vBallPos = Vector(c.bx, c.by, 0.042);
        wm.m_bBallConfirmed = true;
        wm.m_dServerTime = 100 + c.dSince;
        wm.m_dPlayModeSince = 100;
        decision.Motion_State = ACTION_READY;
        testing::internal::CaptureStdout();
        decision.FreeMan_Attack();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(decision.m_PushBall.bOn, c.bPushes) << c.what;
        if (c.bPushes) {
            EXPECT_EQ(decision.Motion_State, WALK_PERIOD) << c.what;
            // The ball in play: the attack goes on as in play-on.
            wm.m_sPlayMode = wm.m_sPrevPlayMode = "PlayOn";
            testing::internal::CaptureStdout();
            decision.FreeMan_Attack();
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(decision.m_PushBall.bOn) << c.what;
        }
    }
    // A taker still walking or lining up stops first, and walks through the ball from standing.
    const std::pair<MOTION_STATE, MOTION_STATE> stops[] = {{WALK_PERIOD, STOP_WALK_PERIOD},
                                                           {MICRO_PERIOD, STOP_MICRO_PERIOD}};
    for (const auto& [from, to] : stops) {
        Number5("free_kick_left", true);
        wm.m_vOppGoalPos = Vector(15, 0, 0);
        wm.m_vSelfPos = Vector(-1, 0, 0.35);
        wm.m_dBodyAng = 0;
        wm.m_vBallPos = Vector(0, 0, 0.042);
        wm.m_bBallConfirmed = true;
        wm.m_dServerTime = 111;
        wm.m_dPlayModeSince = 100;
        decision.Motion_State = from;
        testing::internal::CaptureStdout();
        decision.FreeMan_Attack();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(decision.Motion_State, to);
        EXPECT_FALSE(decision.m_PushBall.bOn);
        decision.Motion_State = ACTION_READY;
        testing::internal::CaptureStdout();
        decision.FreeMan_Attack();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(decision.m_PushBall.bOn);
        EXPECT_EQ(decision.Motion_State, WALK_PERIOD);
    }
    // A walk through the ball that a fall broke off: after the get-up the robot lies
    // beyond the ball, and the old direction would push the ball back.
    Number5("free_kick_left", true);
    wm.m_vOppGoalPos = Vector(15, 0, 0);
    wm.m_vSelfPos = Vector(1, 0, 0.35);
    wm.m_dBodyAng = 180;
    wm.m_vBallPos = Vector(0, 0, 0.042);
    wm.m_bBallConfirmed = true;
    wm.m_dServerTime = 111;
    wm.m_dPlayModeSince = 100;
    decision.m_PushBall.bOn = true;
    decision.m_PushBall.vDir = Vector(-1, 0, 0);
    decision.Motion_State = ACTION_READY;
    testing::internal::CaptureStdout();
    decision.FreeMan_Attack();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(decision.m_PushBall.bOn);
}
