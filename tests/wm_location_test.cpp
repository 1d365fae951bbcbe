// Self-localisation and tracking: the ring buffer, the landmark table, the
// pose estimate from exactly placed landmarks, height outliers, heading, the
// jump filters and the placement of players and the ball.
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry.h"
#include "msgparse.h"
#include "myQueue.h"
#include "worldmodel.h"

namespace {

// ---------------------------------------------------------------- ring buffer

VecPosInfo Sample(int n)
{
    VecPosInfo v;
    v.vPos = Vector(n, 0, 0);
    v.dTime = n;
    return v;
}

TEST(RingBuffer, StartsEmpty)
{
    queue<VecPosInfo> q;
    EXPECT_EQ(q.isEmpty(), 1);
    EXPECT_EQ(q.isFull(), 0);
    EXPECT_EQ(q.size(), 0);
    VecPosInfo x = Sample(7);
    EXPECT_EQ(q.getLast(x), ERROR_INDEX);
    EXPECT_EQ(x.dTime, 7);
    EXPECT_EQ(q.delQueue(), DOWNFLOW);
    EXPECT_EQ(q.size(), 0);
    EXPECT_EQ(q.isEmpty(), 1);
}

TEST(RingBuffer, KeepsTheLatest49Of60)
{
    queue<VecPosInfo> q;
    for (int n = 1; n <= 60; n++)
        q.enQueueEx(Sample(n));
    EXPECT_EQ(q.size(), 49);
    EXPECT_EQ(q.isFull(), 1);
    VecPosInfo x;
    ASSERT_EQ(q.getAny(x, 1), SUCCESS);
    EXPECT_EQ(x.dTime, 12);
    ASSERT_EQ(q.getAny(x, 49), SUCCESS);
    EXPECT_EQ(x.dTime, 60);
    ASSERT_EQ(q.getLast(x), SUCCESS);
    EXPECT_EQ(x.dTime, 60);
    ASSERT_EQ(q.getAny(x, 20), SUCCESS);
    EXPECT_EQ(x.dTime, 31);
    for (int i : {0, 50, -1}) {
        VecPosInfo y = Sample(99);
        EXPECT_EQ(q.getAny(y, i), ERROR_INDEX) << i;
        EXPECT_EQ(y.dTime, 99) << i;
    }
}

TEST(RingBuffer, EnQueueOnFullDropsOldestAndDelQueueDrains)
{
    queue<VecPosInfo> q;
    for (int n = 1; n <= 49; n++)
        EXPECT_EQ(q.enQueue(Sample(n)), SUCCESS);
    EXPECT_EQ(q.isFull(), 1);
    EXPECT_EQ(q.enQueue(Sample(50)), SUCCESS);
    EXPECT_EQ(q.size(), 49);
    VecPosInfo x;
    q.getAny(x, 1);
    EXPECT_EQ(x.dTime, 2);
    for (int n = 0; n < 49; n++)
        EXPECT_EQ(q.delQueue(), SUCCESS);
    EXPECT_EQ(q.isEmpty(), 1);
    EXPECT_EQ(q.size(), 0);
    EXPECT_EQ(q.delQueue(), DOWNFLOW);
    // Wrapped around the slot array several times, still consistent.
    for (int n = 1; n <= 130; n++)
        q.enQueueEx(Sample(n));
    EXPECT_EQ(q.size(), 49);
    q.getAny(x, 1);
    EXPECT_EQ(x.dTime, 82);
    q.getLast(x);
    EXPECT_EQ(x.dTime, 130);
}

// ------------------------------------------------------- synthesized vision

// Landmark positions in the server frame (the left team's table).
const double kFlag[8][3] = {{-15, 10, 0},  {-15, 1.05, 0.6}, {-15, -1.05, 0.6}, {-15, -10, 0},
                            {15, 10, 0},   {15, 1.05, 0.6},  {15, -1.05, 0.6},  {15, -10, 0}};
const char* const kFlagName[8] = {"F1L", "G1L", "G2L", "F2L", "F1R", "G1R", "G2R", "F2R"};

// Camera pose in the server frame; heading of the head in degrees.
struct Pose {
    double x, y, z, heading;
};

// How an object at (tx, ty, tz) (server frame) is seen from the camera.
Polar SeenFrom(const Pose& p, double tx, double ty, double tz)
{
    Vector rel(tx - p.x, ty - p.y, tz - p.z);
    const double d = rel.GetMod();
    const double h = NormalizeDegrees(Vector(rel.Vx, rel.Vy, 0).GetXYAngle() - p.heading);
    const double v = asin(rel.Vz / d) * 180 / pi;
    return Polar(d, h, v);
}

// The pose in the team frame: the right side sees the server frame turned by 180 degrees.
Vector TeamPos(double x, double y, double z, bool bLeft)
{
    return bLeft ? Vector(x, y, z) : Vector(-x, -y, z);
}

double TeamHeading(double heading, bool bLeft)
{
    return bLeft ? NormalizeDegrees(heading) : NormalizeDegrees(heading + 180);
}

// Difference of two headings, folded into [-180, 180].
double AngDiff(double a, double b)
{
    return NormalizeDegrees(a - b);
}

void PlaceFlags(const Pose& p)
{
    for (int i = 0; i < 8; i++) {
        SenseParse.m_PolFlagPos[i].PolPos = SeenFrom(p, kFlag[i][0], kFlag[i][1], kFlag[i][2]);
        SenseParse.m_PolFlagPos[i].bCanSee = true;
    }
}

std::string Num(double d)
{
    std::ostringstream os;
    os << std::fixed << std::setprecision(10) << d;
    return os.str();
}

std::string Pol(const Polar& p)
{
    return "(pol " + Num(p.Px) + " " + Num(p.Py) + " " + Num(p.Pz) + ")";
}

struct SeenPlayer {
    std::string team;
    int id;
    double x, y, z; // server frame
};

// One server message with every landmark, the ball and the given players
// seen exactly from pose p; the game state names the uniform number and side.
std::string VisionMessage(const Pose& p, double dTime, int iUnum, bool bLeft, double neckYaw,
                          const double ball[3], const std::vector<SeenPlayer>& players)
{
    std::string s = "(time (now " + Num(dTime) + "))(GS (unum " + std::to_string(iUnum)
                    + ") (team " + (bLeft ? "left" : "right")
                    + ") (sl 0) (sr 0) (t 0.00) (pm BeforeKickOff))"
                    + "(GYR (n torso) (rt 0.00 0.00 0.00))(HJ (n hj1) (ax " + Num(neckYaw)
                    + "))(HJ (n hj2) (ax 0.00))(See";
    for (int i = 0; i < 8; i++)
        s += " (" + std::string(kFlagName[i]) + " " + Pol(SeenFrom(p, kFlag[i][0], kFlag[i][1], kFlag[i][2])) + ")";
    s += " (B " + Pol(SeenFrom(p, ball[0], ball[1], ball[2])) + ")";
    for (const SeenPlayer& pl : players)
        s += " (P (team " + pl.team + ") (id " + std::to_string(pl.id) + ") (head "
             + Pol(SeenFrom(p, pl.x, pl.y, pl.z)) + "))";
    s += ")(HJ (n raj1) (ax 0.00))";
    return s;
}

class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        SenseParse = MsgParse();
    }
    // A world model with its landmark table for the given side.
    void Table(bool bLeft, int iUnum = 1)
    {
        wm.m_iUnum = iUnum;
        wm.m_bIsLeft = bLeft;
        wm.InitFlagPos();
    }
};

TEST_F(LocationTest, LandmarkTableBothSides)
{
    Table(true);
    EXPECT_TRUE(wm.m_vFlagPos[F_F1L] == Vector(-15, 10, 0));
    EXPECT_TRUE(wm.m_vFlagPos[F_G2R] == Vector(15, -1.05, 0.6));
    for (int i = 0; i < 8; i++) {
        EXPECT_DOUBLE_EQ(wm.m_vFlagPos[i].Vx, kFlag[i][0]) << i;
        EXPECT_DOUBLE_EQ(wm.m_vFlagPos[i].Vy, kFlag[i][1]) << i;
        EXPECT_DOUBLE_EQ(wm.m_vFlagPos[i].Vz, kFlag[i][2]) << i;
    }
    Table(false);
    EXPECT_TRUE(wm.m_vFlagPos[F_F1L] == Vector(15, -10, 0));
    EXPECT_TRUE(wm.m_vFlagPos[F_G2R] == Vector(-15, 1.05, 0.6));
    for (int i = 0; i < 8; i++) {
        EXPECT_DOUBLE_EQ(wm.m_vFlagPos[i].Vx, -kFlag[i][0]) << i;
        EXPECT_DOUBLE_EQ(wm.m_vFlagPos[i].Vy, -kFlag[i][1]) << i;
        EXPECT_DOUBLE_EQ(wm.m_vFlagPos[i].Vz, kFlag[i][2]) << i;
    }
}

TEST_F(LocationTest, PairSelection)
{
    Table(true);
    PlaceFlags({-3, 2, 0.5, 0});
    struct Case {
        bool bX;
        int f1, f2;
        bool ok;
    } cases[] = {
        {true, 0, 1, false}, {true, 2, 2, false}, {true, 5, 1, true},  {true, 0, 4, true},
        {true, 3, 7, true},  {true, -1, 3, false}, {true, 0, 8, false}, {false, 1, 2, false},
        {false, 5, 6, false}, {false, 0, 3, true}, {false, 3, 0, true}, {false, 4, 7, true},
        {false, 0, 7, false},
    };
    for (const Case& c : cases) {
        double v = 123;
        bool ok = c.bX ? wm.CalcSelfPosX(c.f1, c.f2, v) : wm.CalcSelfPosY(c.f1, c.f2, v);
        EXPECT_EQ(ok, c.ok) << c.bX << " " << c.f1 << " " << c.f2;
        if (!c.ok) {
            EXPECT_EQ(v, 123);
        } else {
            EXPECT_NEAR(v, c.bX ? -3 : 2, 1e-9);
        }
    }
    double a = 0, b = 0;
    wm.CalcSelfPosY(3, 0, a);
    wm.CalcSelfPosY(0, 3, b);
    EXPECT_EQ(a, b);
}

TEST_F(LocationTest, EqualDistancesToFacingCornersGiveXZero)
{
    Table(true);
    SenseParse.m_PolFlagPos[F_F1L].PolPos = Polar(17.3, 0, 0);
    SenseParse.m_PolFlagPos[F_F1R].PolPos = Polar(17.3, 0, 0);
    double v = 1;
    ASSERT_TRUE(wm.CalcSelfPosX(F_F1L, F_F1R, v));
    EXPECT_EQ(v, 0);
}

// Every landmark placed exactly for a known pose: the estimate is exact to rounding.
TEST_F(LocationTest, ExactPoseBothSidesSeveralHeadings)
{
    const Pose poses[] = {{-3, 0, 0.5, 0},     {5, 2, 0.45, 90},     {-10, -7.5, 0.55, -135},
                          {12, 8, 0.4, 178},   {0.3, -9, 0.5, 3},    {-14, 4, 0.5, -60},
                          {7, -3, 0.48, 179.5}, {-1, 1, 0.52, -179}};
    for (bool bLeft : {true, false}) {
        for (const Pose& p : poses) {
            Table(bLeft);
            PlaceFlags(p);
            wm.Location();
            Vector t = TeamPos(p.x, p.y, p.z, bLeft);
            EXPECT_NEAR(wm.m_vSelfPos.Vx, t.Vx, 1e-9) << bLeft << " " << p.x << "," << p.y;
            EXPECT_NEAR(wm.m_vSelfPos.Vy, t.Vy, 1e-9) << bLeft << " " << p.x << "," << p.y;
            EXPECT_NEAR(wm.m_vSelfPos.Vz, t.Vz, 1e-9) << bLeft << " " << p.x << "," << p.y;
            wm.UpdateAngle();
            EXPECT_NEAR(AngDiff(wm.m_dFaceAng, TeamHeading(p.heading, bLeft)), 0, 1e-7)
                << bLeft << " heading " << p.heading;
        }
    }
}

TEST_F(LocationTest, RightSideAtServerFiveTwo)
{
    Table(false);
    PlaceFlags({5, 2, 0.5, 30});
    wm.Location();
    EXPECT_NEAR(wm.m_vSelfPos.Vx, -5, 1e-9);
    EXPECT_NEAR(wm.m_vSelfPos.Vy, -2, 1e-9);
}

TEST_F(LocationTest, HeightOutlierRemoval)
{
    Table(true);
    // The agent at (0, 0); corner flags F1L, F2L, F1R give the listed heights,
    // every other landmark is refused (distance 0).
    struct Case {
        double z[3];
        bool ok;
        double expect;
    } cases[] = {
        {{0.50, 0.52, 0.60}, true, 0.51},
        {{0.50, 0.51, 0.70}, false, 0.37},
        {{0.40, 0.40, 0.40}, true, 0.40},
    };
    const int flags[3] = {F_F1L, F_F2L, F_F1R};
    for (const Case& c : cases) {
        SenseParse = MsgParse();
        wm.m_vSelfPos = Vector(0, 0, 0);
        for (int k = 0; k < 3; k++) {
            const Vector& f = wm.m_vFlagPos[flags[k]];
            double h2 = f.Vx * f.Vx + f.Vy * f.Vy;
            SenseParse.m_PolFlagPos[flags[k]].PolPos = Polar(sqrt(h2 + c.z[k] * c.z[k]), 0, 0);
        }
        double v = -1;
        EXPECT_EQ(wm.CalcSelfPosZ(v), c.ok) << c.z[2];
        if (c.ok) {
            EXPECT_NEAR(v, c.expect, 1e-9);
        }
    }
    // The failing case through Location: x, y from the pairs, height the default.
    SenseParse = MsgParse();
    wm.Location();
    EXPECT_EQ(wm.m_vSelfPos.Vz, 0.37); // every d^2 - h^2 is negative
}

TEST_F(LocationTest, GoalPostAboveCameraOnly)
{
    Table(true);
    wm.m_vSelfPos = Vector(0, 0, 0);
    const Vector& g = wm.m_vFlagPos[F_G1L];
    const double h2 = g.Vx * g.Vx + g.Vy * g.Vy;
    double v = -1;
    SenseParse.m_PolFlagPos[F_G1L].PolPos = Polar(sqrt(h2 + 0.1 * 0.1), 0, 0);
    EXPECT_TRUE(wm.CalcSelfPosZ_G(F_G1L, v));
    EXPECT_NEAR(v, 0.5, 1e-9);
    SenseParse.m_PolFlagPos[F_G1L].PolPos = Polar(sqrt(h2 + 0.7 * 0.7), 0, 0);
    EXPECT_FALSE(wm.CalcSelfPosZ_G(F_G1L, v)); // would be below the ground
    EXPECT_NEAR(v, -0.1, 1e-9);
    v = 5;
    SenseParse.m_PolFlagPos[F_G1L].PolPos = Polar(1, 0, 0);
    EXPECT_FALSE(wm.CalcSelfPosZ_G(F_G1L, v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(wm.CalcSelfPosZ_F(F_F1L, v));
    EXPECT_EQ(v, 5);
}

TEST_F(LocationTest, HeadingEarlyReturnAndMean)
{
    Table(true);
    wm.m_vSelfPos = Vector(0, 0, 0.5);
    // The direction from the agent to each landmark, in the field frame.
    double dir[8];
    for (int i = 0; i < 8; i++)
        dir[i] = (wm.m_vFlagPos[i] - wm.m_vSelfPos).GetXYAngle();
    struct Case {
        double first;  // heading implied by F1L
        double others; // heading implied by every other landmark
        double expect;
    } cases[] = {
        {3, 60, 3}, {-178, 60, -178}, {-3, 100, -3}, {176, -20, 176},
        {60, 100, (60 + 7 * 100) / 8.0}, {-90, -170, (-90 - 7 * 170) / 8.0},
        {120, 150, (120 + 7 * 150) / 8.0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 8; i++)
            SenseParse.m_PolFlagPos[i].PolPos.Py = NormalizeDegrees(dir[i] - (i == 0 ? c.first : c.others));
        EXPECT_NEAR(wm.GetFaceAngInGlobalEx(), c.expect, 1e-9) << c.first << " " << c.others;
    }
    // The mean of eight values between 5 and 175 in absolute value, normalised.
    for (int i = 0; i < 8; i++)
        SenseParse.m_PolFlagPos[i].PolPos.Py = NormalizeDegrees(dir[i] - (i % 2 ? 170 : -170));
    EXPECT_NEAR(wm.GetFaceAngInGlobalEx(), 0, 1e-9);
}

TEST_F(LocationTest, BodyHeadingSubtractsNeckYaw)
{
    struct Case {
        double face, yaw, body;
    } cases[] = {{30, 10, 20}, {170, -20, -170}, {-170, 20, 170}, {0, 0, 0}, {90, 90, 0}};
    for (const Case& c : cases) {
        wm.m_HJ[JID_HEAD_1].fAngle = c.yaw;
        EXPECT_NEAR(wm.GetBodyAng(c.face), c.body, 1e-12) << c.face << " " << c.yaw;
    }
    EXPECT_EQ(wm.NormalizeAng(540), 180);
    EXPECT_EQ(wm.NormalizeAng(-540), -180);
    double a = 190;
    wm.NormalizeAngle(a);
    EXPECT_EQ(a, -170);
}

// ------------------------------------------------------------- jump filters

TEST_F(LocationTest, SelfJumpFilter)
{
    Table(true, 4);
    PlaceFlags({2, 1, 0.5, 0});
    wm.Location();
    const Vector e = wm.m_vSelfPos;

    // 0.79 m from the last accepted sample: accepted.
    VecPosInfo ref;
    ref.vPos = Vector(e.Vx - 0.79, e.Vy, e.Vz);
    wm.MyPosQ.enQueueEx(ref);
    wm.m_dServerTime = 11;
    wm.UpdateSelfPos();
    EXPECT_NEAR(wm.m_vSelfPos.Vx, 2, 1e-9);
    EXPECT_EQ(wm.MyPosQ.size(), 2);
    VecPosInfo last;
    wm.MyPosQ.getLast(last);
    EXPECT_EQ(last.dTime, 11);
    EXPECT_FALSE(last.bValid);

    // At least 0.8 m away: refused six times, the seventh is taken.
    ref.vPos = Vector(e.Vx - 0.8, e.Vy, e.Vz);
    if ((e - ref.vPos).GetMod() < 0.8)
        ref.vPos.Vx = std::nextafter(ref.vPos.Vx, -100.0);
    ASSERT_GE((e - ref.vPos).GetMod(), 0.8);
    wm.MyPosQ.enQueueEx(ref);
    for (int n = 1; n <= 6; n++) {
        wm.UpdateSelfPos();
        EXPECT_TRUE(wm.m_vSelfPos == ref.vPos) << n;
        EXPECT_EQ(wm.MyPosQ.size(), 3) << n;
        EXPECT_TRUE(wm.m_TeamMate[3].vPos == ref.vPos) << n;
    }
    wm.UpdateSelfPos();
    EXPECT_TRUE(wm.m_vSelfPos == e);
    EXPECT_EQ(wm.MyPosQ.size(), 4);
    // The counter starts again after an accepted sample.
    wm.MyPosQ.enQueueEx(ref);
    wm.UpdateSelfPos();
    EXPECT_TRUE(wm.m_vSelfPos == ref.vPos);
}

TEST_F(LocationTest, StartUpRefusesSixFarEstimates)
{
    Table(true);
    PlaceFlags({-3, 0, 0.5, 0});
    for (int n = 1; n <= 6; n++) {
        wm.UpdateSelfPos();
        EXPECT_TRUE(wm.m_vSelfPos == Vector(0, 0, 0)) << n;
    }
    wm.UpdateSelfPos();
    EXPECT_NEAR(wm.m_vSelfPos.Vx, -3, 1e-9);
    EXPECT_EQ(wm.MyPosQ.size(), 1);
}

TEST_F(LocationTest, BallJumpFilter)
{
    Table(true);
    wm.m_vSelfPos = Vector(1, 1, 0.5);
    wm.m_dFaceAng = 20;
    SenseParse.m_PolBallPos.PolPos = Polar(2, 10, -14);
    const Vector p = wm.GetObjPos(SenseParse.m_PolBallPos.PolPos);

    VecPosInfo ref;
    ref.vPos = Vector(p.Vx - 0.49, p.Vy, p.Vz);
    wm.BallPosQ.enQueueEx(ref);
    wm.m_dServerTime = 3;
    wm.UpdateBallPos();
    EXPECT_TRUE(wm.m_vBallPos == p);
    VecPosInfo last;
    wm.BallPosQ.getLast(last);
    EXPECT_EQ(last.dTime, 3);

    // 0.5 m away is refused (strict test) six times; m_vBallPos stays.
    ref.vPos = Vector(p.Vx - 0.5, p.Vy, p.Vz);
    if ((p - ref.vPos).GetMod() < 0.5)
        ref.vPos.Vx = std::nextafter(ref.vPos.Vx, -100.0);
    ASSERT_GE((p - ref.vPos).GetMod(), 0.5);
    wm.BallPosQ.enQueueEx(ref);
    wm.m_vBallPos = Vector(9, 9, 9);
    for (int n = 1; n <= 6; n++) {
        wm.UpdateBallPos();
        EXPECT_TRUE(wm.m_vBallPos == Vector(9, 9, 9)) << n;
    }
    wm.UpdateBallPos();
    EXPECT_TRUE(wm.m_vBallPos == p);
    EXPECT_EQ(wm.BallPosQ.size(), 4);
}

// ------------------------------------------------------ players and the ball

TEST_F(LocationTest, ObjectPlacement)
{
    wm.m_vSelfPos = Vector(1, 2, 0.5);
    wm.m_dFaceAng = 90;
    // Straight ahead (+y) 3 m, level: (1, 5, 0.5).
    Vector v = wm.GetObjPos(Polar(3, 0, 0));
    EXPECT_NEAR(v.Vx, 1, 1e-6);
    EXPECT_NEAR(v.Vy, 5, 1e-12);
    EXPECT_NEAR(v.Vz, 0.5, 1e-12);
    // 90 degrees to the left, 30 degrees down.
    v = wm.GetObjPos(Polar(2, 90, -30));
    EXPECT_NEAR(v.Vx, 1 - 2 * cos(30 * pi / 180), 1e-6);
    EXPECT_NEAR(v.Vy, 2, 1e-6);
    EXPECT_NEAR(v.Vz, 0.5 - 1, 1e-6);
}

TEST_F(LocationTest, OwnEntryAndUnseenPlayers)
{
    Table(true, 3);
    PlaceFlags({-3, 0, 0.5, 0});
    wm.m_TeamMate[5].bValid = true;
    wm.m_TeamMate[5].vPos = Vector(4, 4, 0);
    wm.m_Opponent[0].bValid = true;
    wm.m_Opponent[0].vPos = Vector(5, 5, 0);
    wm.m_dServerTime = 8;
    wm.UpdateSelfPos();
    wm.UpdatePlayerPos();
    EXPECT_TRUE(wm.m_TeamMate[2].bValid);
    EXPECT_EQ(wm.m_TeamMate[2].dTime, 8);
    EXPECT_TRUE(wm.GetTeammatePos(3) == wm.m_vSelfPos);
    EXPECT_FALSE(wm.m_TeamMate[5].bValid);
    EXPECT_TRUE(wm.m_TeamMate[5].vPos == Vector(4, 4, 0)); // kept, just not valid
    EXPECT_FALSE(wm.m_Opponent[0].bValid);
    EXPECT_TRUE(wm.m_Opponent[0].vPos == Vector(5, 5, 0));
    EXPECT_TRUE(wm.GetTeammatePos(6) == Vector(0, 0, -1));
    EXPECT_TRUE(wm.GetOppPos(1) == Vector(0, 0, -1));
}

TEST_F(LocationTest, NoOwnEntryWithoutValidUnum)
{
    for (int iUnum : {0, 12, -3}) {
        wm = WorldModel();
        Table(true, iUnum);
        PlaceFlags({-3, 0, 0.5, 0});
        wm.UpdateSelfPos();
        wm.UpdatePlayerPos();
        for (int i = 0; i < 11; i++)
            EXPECT_FALSE(wm.m_TeamMate[i].bValid) << iUnum << " " << i;
    }
}

TEST_F(LocationTest, PlayerLookupOutsideOneToEleven)
{
    for (int i = 0; i < 11; i++) {
        wm.m_TeamMate[i].bValid = true;
        wm.m_TeamMate[i].vPos = Vector(i, 1, 0);
        wm.m_Opponent[i].bValid = true;
        wm.m_Opponent[i].vPos = Vector(i, 2, 0);
    }
    for (int n : {0, -1, 12, 100}) {
        EXPECT_TRUE(wm.GetTeammatePos(n) == Vector(0, 0, -1)) << n;
        EXPECT_TRUE(wm.GetOppPos(n) == Vector(0, 0, -1)) << n;
    }
    EXPECT_TRUE(wm.GetTeammatePos(1) == Vector(0, 1, 0));
    EXPECT_TRUE(wm.GetTeammatePos(11) == Vector(10, 1, 0));
    EXPECT_TRUE(wm.GetOppPos(11) == Vector(10, 2, 0));
    EXPECT_TRUE(wm.GetOppGoalPos() == Vector(15, 0, 0));
    EXPECT_EQ(wm.squ(-3), 9);
}

TEST_F(LocationTest, BallGroundEstimate)
{
    wm.m_vSelfPos = Vector(-2, 1, 0.542);
    wm.m_dFaceAng = 170;
    SenseParse.m_PolBallPos.PolPos = Polar(0.5 * sqrt(2.0), 20, -45); // 0.5 above the ball centre
    Vector b = wm.GetBallPosInXY();
    EXPECT_NEAR(b.Vx, -2 + 0.5 * cos(-170 * pi / 180), 1e-9);
    EXPECT_NEAR(b.Vy, 1 + 0.5 * sin(-170 * pi / 180), 1e-9);
    EXPECT_EQ(b.Vz, 0.042);
    // Measured distance shorter than the camera height above the ball.
    SenseParse.m_PolBallPos.PolPos = Polar(0.4, 0, -80);
    EXPECT_TRUE(wm.GetBallPosInXY() == Vector(110, 110, -100));
}

// ------------------------------------------- no landmark table, unusable data

TEST_F(LocationTest, NoEstimateBeforeTheLandmarkTable)
{
    PlaceFlags({-3, 0, 0.5, 0});
    double v = 7;
    EXPECT_FALSE(wm.CalcSelfPosX(F_F1L, F_F1R, v));
    EXPECT_FALSE(wm.CalcSelfPosY(F_F1L, F_F2L, v));
    EXPECT_EQ(v, 7);
    wm.m_vSelfPos = Vector(1, 2, 0.3);
    wm.Location();
    EXPECT_TRUE(wm.m_vSelfPos == Vector(1, 2, 0.3));
    wm = WorldModel();
    for (int n = 0; n < 10; n++) {
        wm.UpdateSelfPos();
        wm.UpdateAngle();
        wm.UpdatePlayerPos();
        wm.UpdateBallPos();
    }
    EXPECT_TRUE(wm.m_vSelfPos == Vector(0, 0, 0));
    EXPECT_TRUE(std::isfinite(wm.m_dFaceAng));
    EXPECT_TRUE(std::isfinite(wm.m_dBodyAng));
}

TEST_F(LocationTest, NonFiniteDistancesLeaveTheModelFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {inf, nan, 1e200}) {
        wm = WorldModel();
        SenseParse = MsgParse();
        Table(true, 2);
        PlaceFlags({-3, 0, 0.5, 0});
        for (int n = 0; n < 7; n++)
            wm.UpdateAll();
        const Vector self = wm.m_vSelfPos;
        ASSERT_NEAR(self.Vx, -3, 1e-9);
        SenseParse.m_PolFlagPos[F_G1R].PolPos.Px = bad;
        SenseParse.m_PolBallPos.PolPos = Polar(bad, 0, 0);
        SenseParse.m_PolBallPos.bCanSee = true;
        SenseParse.m_Opponent[4].PolPos = Polar(bad, 10, 0);
        SenseParse.m_Opponent[4].bCanSee = true;
        SenseParse.m_TeamMate[6].PolPos = Polar(3, bad, 0);
        SenseParse.m_TeamMate[6].bCanSee = true;
        const Vector ball = wm.m_vBallPos;
        for (int n = 0; n < 10; n++) {
            wm.UpdateSelfPos();
            wm.UpdateAngle();
            wm.UpdatePlayerPos();
            wm.UpdateBallPos();
        }
        EXPECT_TRUE(wm.m_vSelfPos == self) << bad;
        EXPECT_TRUE(std::isfinite(wm.m_dFaceAng)) << bad;
        EXPECT_TRUE(std::isfinite(wm.m_dBodyAng)) << bad;
        for (const Vector& v : {wm.m_vBallPos, wm.m_Opponent[4].vPos, wm.m_TeamMate[6].vPos})
            EXPECT_TRUE(std::isfinite(v.Vx) && std::isfinite(v.Vy) && std::isfinite(v.Vz)) << bad;
        if (!std::isfinite(bad)) {
            // Not placeable: no ball sample, and the players count as unseen.
            EXPECT_TRUE(wm.m_vBallPos == ball) << bad;
            EXPECT_FALSE(wm.m_Opponent[4].bValid) << bad;
            EXPECT_TRUE(wm.GetOppPos(5) == Vector(0, 0, -1)) << bad;
            EXPECT_FALSE(wm.m_TeamMate[6].bValid) << bad;
            EXPECT_TRUE(wm.GetBallPosInXY() == Vector(110, 110, -100)) << bad;
        }
        for (int i = 1; i <= wm.MyPosQ.size(); i++) {
            VecPosInfo s;
            wm.MyPosQ.getAny(s, i);
            EXPECT_TRUE(std::isfinite(s.vPos.Vx) && std::isfinite(s.vPos.Vy) && std::isfinite(s.vPos.Vz));
        }
    }
}

// ------------------------------------------- the whole cycle on messages

// Parser and world model together, on synthesized messages seen exactly.
TEST_F(LocationTest, PipelinePlacesSelfBallAndPlayers)
{
    struct Case {
        bool bLeft;
        Pose pose;
        double neckYaw;
    } cases[] = {
        {true, {-3, 0, 0.5, 0}, 0},      {true, {4, -6, 0.45, 120}, 30},
        {false, {5, 2, 0.5, -150}, -40}, {false, {-8, 7, 0.5, 179}, 0},
        {true, {10, 3, 0.55, -178}, 15},
    };
    const double ball[3] = {1.5, -2, 0.042};
    const std::vector<SeenPlayer> players = {{"PELK2013", 2, 3, 3, 0.5},
                                             {"PELK2013", 11, -6, -1, 0.45},
                                             {"Opp", 7, 9, -4, 0.5}};
    for (const Case& c : cases) {
        wm = WorldModel();
        SenseParse = MsgParse();
        const std::string msg = VisionMessage(c.pose, 40.0, 5, c.bLeft, c.neckYaw, ball, players);
        for (int n = 0; n < 14; n++) {
            SenseParse.Parse(msg);
            wm.UpdateAll();
        }
        ASSERT_EQ(wm.m_iUnum, 5);
        Vector t = TeamPos(c.pose.x, c.pose.y, c.pose.z, c.bLeft);
        EXPECT_NEAR((wm.m_vSelfPos - t).GetMod(), 0, 1e-7) << c.pose.x;
        const double face = TeamHeading(c.pose.heading, c.bLeft);
        EXPECT_NEAR(AngDiff(wm.m_dFaceAng, face), 0, 1e-6) << c.pose.heading;
        EXPECT_NEAR(AngDiff(wm.m_dBodyAng, face - c.neckYaw), 0, 1e-6) << c.pose.heading;
        // Angles wrap by 360 with the eight-digit pi, which turns by 1.1e-7 rad
        // less than a full turn: 1e-5 m at the distances used here.
        const double tol = 1e-5;
        Vector b = TeamPos(ball[0], ball[1], ball[2], c.bLeft);
        EXPECT_NEAR((wm.m_vBallPos - b).GetMod(), 0, tol) << c.pose.x;
        for (const SeenPlayer& pl : players) {
            Vector pp = TeamPos(pl.x, pl.y, pl.z, c.bLeft);
            Vector got = pl.team == "Opp" ? wm.GetOppPos(pl.id) : wm.GetTeammatePos(pl.id);
            EXPECT_NEAR((got - pp).GetMod(), 0, tol) << pl.team << " " << pl.id;
            const VecPosInfo& e = pl.team == "Opp" ? wm.m_Opponent[pl.id - 1] : wm.m_TeamMate[pl.id - 1];
            EXPECT_EQ(e.dTime, 40.0);
        }
        EXPECT_TRUE(wm.GetTeammatePos(5) == wm.m_vSelfPos);
        EXPECT_TRUE(wm.GetTeammatePos(3) == Vector(0, 0, -1));
        EXPECT_TRUE(wm.GetOppPos(2) == Vector(0, 0, -1));
        // The ground estimate of the ball on the same data.
        Vector g = wm.GetBallPosInXY();
        EXPECT_NEAR(g.Vx, b.Vx, tol);
        EXPECT_NEAR(g.Vy, b.Vy, tol);
    }
}

// ------------------------------------------------ the server's 120-degree view

// Seen from pose p within the server's cone: 60 degrees each way, both
// horizontally and vertically.
bool InCone(const Pose& p, double tx, double ty, double tz)
{
    const Polar s = SeenFrom(p, tx, ty, tz);
    return std::fabs(s.Py) <= 60 && std::fabs(s.Pz) <= 60;
}

// A vision message as the standard server sends it, noise-free: only what lies
// in the cone, the robot's own lower arms as a teammate of its own number, the
// ball if in view. The game state names the uniform number and side.
std::string ConeMessage(const Pose& p, double dTime, int iUnum, bool bLeft, const double ball[3],
                        bool bOwnArms = true)
{
    std::string s = "(time (now " + Num(dTime) + "))(GS (unum " + std::to_string(iUnum) + ") (team "
                    + (bLeft ? "left" : "right") + ") (sl 0) (sr 0) (t 0.00) (pm PlayOn))"
                    + "(GYR (n torso) (rt 0.00 0.00 0.00))(HJ (n hj1) (ax 0.00))(HJ (n hj2) (ax 0.00))(See";
    for (int i = 0; i < 8; i++)
        if (InCone(p, kFlag[i][0], kFlag[i][1], kFlag[i][2]))
            s += " (" + std::string(kFlagName[i]) + " " + Pol(SeenFrom(p, kFlag[i][0], kFlag[i][1], kFlag[i][2])) + ")";
    if (InCone(p, ball[0], ball[1], ball[2]))
        s += " (B " + Pol(SeenFrom(p, ball[0], ball[1], ball[2])) + ")";
    if (bOwnArms)
        s += " (P (team PELK2013) (id " + std::to_string(iUnum)
             + ") (rlowerarm (pol 0.19 -36.00 -23.70)) (llowerarm (pol 0.18 34.40 -24.40)))";
    s += ")(HJ (n raj1) (ax 0.00))";
    return s;
}

int InConeCount(const Pose& p)
{
    int n = 0;
    for (int i = 0; i < 8; i++)
        n += InCone(p, kFlag[i][0], kFlag[i][1], kFlag[i][2]);
    return n;
}

// The specified rule written out once more, for the bit-identical check: x the
// mean of the four facing pairs, y of the two corner pairs, the height from
// every landmark with the outlier pass, the heading with its early return.
struct SpecifiedPose {
    double x, y, z, face;
};

SpecifiedPose SpecifiedRule(const Vector flag[8], const Polar seen[8])
{
    auto pair = [&](int a, int b, bool bX) {
        const double ca = bX ? flag[a].Vx : flag[a].Vy, cb = bX ? flag[b].Vx : flag[b].Vy;
        return ((seen[a].Px * seen[a].Px - seen[b].Px * seen[b].Px) / (cb - ca) + ca + cb) / 2;
    };
    SpecifiedPose r;
    double sx = 0;
    sx += pair(F_F1L, F_F1R, true);
    sx += pair(F_F2L, F_F2R, true);
    sx += pair(F_G1L, F_G1R, true);
    sx += pair(F_G2L, F_G2R, true);
    double sy = 0;
    sy += pair(F_F1L, F_F2L, false);
    sy += pair(F_F1R, F_F2R, false);
    r.x = sx / 4;
    r.y = sy / 2;
    double h[8];
    bool ok[8];
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 8; i++) {
        Vector d = flag[i] - Vector(r.x, r.y, 0);
        d.Vz = 0;
        const double hor = d.GetMod();
        const double q = seen[i].Px * seen[i].Px - hor * hor;
        ok[i] = q >= 0;
        if (!ok[i])
            continue;
        h[i] = (i % 4 == 0 || i % 4 == 3) ? sqrt(q) : flag[i].Vz - sqrt(q);
        ok[i] = (i % 4 == 0 || i % 4 == 3) || h[i] >= 0;
        if (ok[i]) {
            sum += h[i];
            n++;
        }
    }
    r.z = 0.37;
    if (n > 0) {
        const double mean = sum / n;
        sum = 0;
        n = 0;
        for (int i = 0; i < 8; i++)
            if (ok[i] && std::fabs(h[i] - mean) < 0.05) {
                sum += h[i];
                n++;
            }
        if (n > 0)
            r.z = sum / n;
    }
    double fsum = 0;
    r.face = 1000;
    for (int i = 0; i < 8 && r.face == 1000; i++) {
        const double e = NormalizeDegrees((flag[i] - Vector(r.x, r.y, r.z)).GetXYAngle() - seen[i].Py);
        if (std::fabs(e) < 5 || std::fabs(e) > 175)
            r.face = e;
        fsum += e;
    }
    if (r.face == 1000)
        r.face = NormalizeDegrees(fsum / 8);
    return r;
}

// Poses on both halves, facing each goal and each sideline.
std::vector<Pose> ViewPoses()
{
    std::vector<Pose> poses;
    const double spots[][2] = {{-10, 0}, {-3, 2}, {-0.5, 0}, {5, -4}, {12, 6}, {-13, -7}, {8, 8.5}, {0, -9}};
    for (const auto& s : spots)
        for (double h : {0.0, 90.0, 180.0, -90.0, 35.0, -150.0})
            poses.push_back({s[0], s[1], 0.55, h});
    return poses;
}

class ViewTest : public LocationTest {
protected:
    // Runs the whole cycle on one message n times.
    void Feed(const std::string& msg, int n)
    {
        for (int k = 0; k < n; k++) {
            SenseParse.Parse(msg);
            wm.UpdateAll();
        }
    }
};

// Two or more landmarks in the cone: the pose from them alone, to within
// 0.01 m and 0.1 degrees, on both sides; the own arms leave the own entry.
TEST_F(ViewTest, TwoOrMoreLandmarksGiveThePose)
{
    const double ball[3] = {1, 0.5, 0.042};
    int iChecked = 0;
    for (bool bLeft : {true, false}) {
        for (const Pose& p : ViewPoses()) {
            if (InConeCount(p) < 2)
                continue;
            wm = WorldModel();
            SenseParse = MsgParse();
            Feed(ConeMessage(p, 40, 5, bLeft, ball), 14);
            const std::string where = std::string(bLeft ? "left " : "right ") + Num(p.x) + "," + Num(p.y) + " "
                                      + Num(p.heading) + " with " + std::to_string(InConeCount(p));
            const Vector t = TeamPos(p.x, p.y, p.z, bLeft);
            EXPECT_LT(std::hypot(wm.m_vSelfPos.Vx - t.Vx, wm.m_vSelfPos.Vy - t.Vy), 0.01) << where;
            EXPECT_NEAR(wm.m_vSelfPos.Vz, 0.55, 0.01) << where;
            EXPECT_LT(std::fabs(AngDiff(wm.m_dFaceAng, TeamHeading(p.heading, bLeft))), 0.1) << where;
            EXPECT_LT(std::fabs(AngDiff(wm.m_dBodyAng, TeamHeading(p.heading, bLeft))), 0.1) << where;
            EXPECT_TRUE(wm.GetTeammatePos(5) == wm.m_vSelfPos) << where;
            if (InCone(p, ball[0], ball[1], ball[2])) {
                const Vector b = TeamPos(ball[0], ball[1], ball[2], bLeft);
                EXPECT_LT((wm.m_vBallPos - b).GetMod(), 0.02) << where;
            }
            iChecked++;
        }
    }
    EXPECT_GT(iChecked, 40);
}

// All eight landmarks in view (an all-round camera): exactly the specified rule.
TEST_F(ViewTest, AllEightGiveTheSpecifiedRuleBitForBit)
{
    const double ball[3] = {1.5, -2, 0.042};
    for (bool bLeft : {true, false}) {
        for (const Pose& p : ViewPoses()) {
            wm = WorldModel();
            SenseParse = MsgParse();
            SenseParse.Parse(VisionMessage(p, 40, 5, bLeft, 0, ball, {}));
            wm.UpdateAll();
            ASSERT_TRUE(wm.m_bHaveSeenVision);
            ASSERT_FALSE(wm.IsViewPartial());
            // The estimate before the jump filter.
            wm.Location();
            wm.UpdateAngle();
            Polar seen[8];
            for (int i = 0; i < 8; i++)
                seen[i] = SenseParse.m_PolFlagPos[i].PolPos;
            const SpecifiedPose r = SpecifiedRule(wm.m_vFlagPos, seen);
            EXPECT_EQ(wm.m_vSelfPos.Vx, r.x) << p.x << "," << p.y << " " << p.heading;
            EXPECT_EQ(wm.m_vSelfPos.Vy, r.y) << p.x << "," << p.y << " " << p.heading;
            EXPECT_EQ(wm.m_vSelfPos.Vz, r.z) << p.x << "," << p.y << " " << p.heading;
            EXPECT_EQ(wm.m_dFaceAng, r.face) << p.x << "," << p.y << " " << p.heading;
        }
    }
}

// One landmark: the kept position moves along the line to it until it lies at
// the measured distance; the heading follows from that position and the
// landmark's bearing. None: position and heading stay.
TEST_F(ViewTest, OneLandmarkMovesTheKeptPositionNoneKeepsThePose)
{
    const double ball[3] = {0, 0, 0.042};
    // At (-5, 3), facing +y: only F1L is in view.
    const Pose one = {-5, 3, 0.55, 90};
    ASSERT_EQ(InConeCount(one), 1);
    // At (0, 5), facing +y: nothing in view.
    const Pose none = {0, 5, 0.55, 90};
    ASSERT_EQ(InConeCount(none), 0);
    const Vector f1l(-15, 10, 0);

    struct Case {
        Vector kept;    // the estimate before (left team frame)
        double keptFace;
    } cases[] = {
        {Vector(-5, 3, 0.55), 0},          // right place, wrong heading (got up facing a sideline)
        {Vector(-4.5, 2.65, 0.55), 90},    // near the line, 0.6 m too far from the landmark
        {Vector(-5.3, 2.6, 0.55), 120},    // off the line
    };
    for (const Case& c : cases) {
        wm = WorldModel();
        SenseParse = MsgParse();
        Feed(ConeMessage(one, 40, 5, true, ball), 1);
        wm.m_vSelfPos = c.kept;
        wm.m_dFaceAng = c.keptFace;
        wm.MyPosQ.enQueueEx(VecPosInfo());
        VecPosInfo s;
        s.vPos = c.kept;
        wm.MyPosQ.enQueueEx(s);
        Feed(ConeMessage(one, 40.06, 5, true, ball), 1);
        Vector u = c.kept - f1l;
        u.Vz = 0;
        const double r = (Vector(-5, 3, 0) - f1l).GetMod();
        const Vector expect = f1l + u / u.GetMod() * r;
        EXPECT_NEAR(wm.m_vSelfPos.Vx, expect.Vx, 1e-6) << c.kept.Vx;
        EXPECT_NEAR(wm.m_vSelfPos.Vy, expect.Vy, 1e-6) << c.kept.Vx;
        EXPECT_EQ(wm.m_vSelfPos.Vz, c.kept.Vz);
        const double face = NormalizeDegrees((f1l - wm.m_vSelfPos).GetXYAngle() - SeenFrom(one, -15, 10, 0).Py);
        EXPECT_NEAR(wm.m_dFaceAng, face, 1e-6) << c.kept.Vx;
        EXPECT_NEAR(wm.m_dBodyAng, face, 1e-6) << c.kept.Vx;
        if (c.kept.Vx == -5) {
            EXPECT_NEAR(wm.m_dFaceAng, 90, 1e-4);
        }

        // Then nothing in view: both stay, however long.
        const Vector pos = wm.m_vSelfPos;
        const double faceAng = wm.m_dFaceAng, bodyAng = wm.m_dBodyAng;
        Feed(ConeMessage(none, 40.12, 5, true, ball), 9);
        EXPECT_TRUE(wm.m_vSelfPos == pos);
        EXPECT_EQ(wm.m_dFaceAng, faceAng);
        EXPECT_EQ(wm.m_dBodyAng, bodyAng);
    }
}

// A ball out of view keeps its last position; in the cycles between two
// vision messages everything stays what the last one gave.
TEST_F(ViewTest, BallOutOfViewKeepsItsPlace)
{
    const double ball[3] = {2, 0, 0.042};
    const Pose facing = {-3, 0, 0.55, 0};
    const Pose away = {-3, 0, 0.55, 180};
    Feed(ConeMessage(facing, 40, 5, true, ball), 14);
    const Vector seen = wm.m_vBallPos;
    EXPECT_LT((seen - Vector(2, 0, 0.042)).GetMod(), 0.01);
    Feed(ConeMessage(away, 40.3, 5, true, ball), 14);
    EXPECT_TRUE(wm.m_vBallPos == seen);
    EXPECT_LT(std::fabs(AngDiff(wm.m_dFaceAng, 180)), 0.1);
    // A message without vision changes nothing.
    std::string noVision = ConeMessage(away, 40.4, 5, true, ball);
    noVision.replace(noVision.find("(See"), 4, "(Sxx");
    const Vector pos = wm.m_vSelfPos;
    const double face = wm.m_dFaceAng;
    Feed(noVision, 2);
    EXPECT_TRUE(wm.m_vSelfPos == pos);
    EXPECT_EQ(wm.m_dFaceAng, face);
    EXPECT_TRUE(wm.m_vBallPos == seen);
}

// While a fall is recorded, a partial view moves neither the pose nor the
// ball; once the fall is cleared the next vision does. An all-round view is
// used as ever.
TEST_F(ViewTest, FallenRobotKeepsPoseAndBallInAPartialView)
{
    const double ball[3] = {1, 0, 0.042};
    const double ball2[3] = {-4, 1, 0.042};
    const Pose standing = {-3, 0, 0.55, 0};
    // Lying: the camera sees the landmarks from a tilted, wrong place.
    const Pose lying = {-2.5, 0.4, 0.1, 20};
    Feed(ConeMessage(standing, 40, 5, true, ball), 14);
    const Vector pos = wm.m_vSelfPos;
    const double face = wm.m_dFaceAng;
    const Vector b = wm.m_vBallPos;
    ASSERT_GE(InConeCount(lying), 2);
    for (FALLTYPE f : {FALL_DOWN, FALL_UP}) {
        wm.m_FallState = f;
        Feed(ConeMessage(lying, 41, 5, true, ball2), 9);
        EXPECT_TRUE(wm.m_vSelfPos == pos) << f;
        EXPECT_EQ(wm.m_dFaceAng, face) << f;
        EXPECT_TRUE(wm.m_vBallPos == b) << f;
    }
    EXPECT_TRUE(wm.IsBallLost());
    wm.m_FallState = FALL_NONE;
    Feed(ConeMessage(lying, 42, 5, true, ball2), 9);
    EXPECT_TRUE(wm.IsBallLost()); // ball2 lies behind: not seen since the fall
    EXPECT_TRUE(wm.m_vBallPos == b);
    EXPECT_LT(std::hypot(wm.m_vSelfPos.Vx + 2.5, wm.m_vSelfPos.Vy - 0.4), 0.01);
    EXPECT_LT(std::fabs(AngDiff(wm.m_dFaceAng, 20)), 0.1);
    Feed(ConeMessage(standing, 42.2, 5, true, ball2 /* behind */), 1);
    Feed(ConeMessage(standing, 42.3, 5, true, ball), 1);
    EXPECT_FALSE(wm.IsBallLost());
    // All eight in view while fallen: the specified rule runs as ever.
    wm.m_FallState = FALL_DOWN;
    SenseParse.Parse(VisionMessage(standing, 43, 5, true, 0, ball, {}));
    wm.UpdateAll();
    wm.Location();
    EXPECT_NEAR(wm.m_vSelfPos.Vx, -3, 1e-9);
}

// The walking body tilts the camera by a few degrees: the vertical angles of
// far landmarks are then off by that much (a height 1.6 m wrong at 5 degrees),
// and d cos v would shrink every ground distance by 0.07 m at 18 m. The
// height is clipped to what a robot on its feet has, and the ground distances
// come from the measured distances, so the position stays within a few cm.
// The landmarks of pose p (heading frame), seen by a camera pitched up by tilt degrees.
std::string TiltedSee(const Pose& p, double tilt, const double ball[3])
{
    const double t = tilt * pi / 180;
    auto seen = [&](double x, double y, double z) {
        const Vector v = geometry.ChangePolarToVector(SeenFrom(p, x, y, z));
        const Vector c(v.Vx * cos(t) + v.Vz * sin(t), v.Vy, -v.Vx * sin(t) + v.Vz * cos(t));
        return geometry.ChangeVectorToPolar(c);
    };
    std::string see;
    for (int i = 0; i < 8; i++)
        if (InCone(p, kFlag[i][0], kFlag[i][1], kFlag[i][2]))
            see += " (" + std::string(kFlagName[i]) + " " + Pol(seen(kFlag[i][0], kFlag[i][1], kFlag[i][2])) + ")";
    see += " (B " + Pol(seen(ball[0], ball[1], ball[2])) + ")";
    return "(See" + see + ")";
}

TEST_F(ViewTest, TiltedCameraKeepsThePosition)
{
    const Pose p = {-3, 0.5, 0.55, 10};
    const double ball[3] = {-1, 0.5, 0.042};
    for (double tilt : {5.0, -5.0, 8.0}) {
        wm = WorldModel();
        SenseParse = MsgParse();
        Feed("(time (now 40.00))(GS (unum 5) (team left) (t 0.00) (pm PlayOn))" + TiltedSee(p, tilt, ball), 14);
        EXPECT_LT(std::hypot(wm.m_vSelfPos.Vx + 3, wm.m_vSelfPos.Vy - 0.5), 0.03) << tilt;
        EXPECT_LT(std::fabs(AngDiff(wm.m_dFaceAng, 10)), 0.5) << tilt;
        EXPECT_GE(wm.m_vSelfPos.Vz, 0.25) << tilt;
        EXPECT_LE(wm.m_vSelfPos.Vz, 0.7) << tilt;
    }
}

// A camera tilted by 20 degrees or more (a falling or kicking robot, before
// any fall is recorded) moves neither the pose nor the ball.
TEST_F(ViewTest, CameraFarFromLevelMovesNothing)
{
    const Pose p = {-3, 0.5, 0.55, 10};
    const double ball[3] = {-1, 0.5, 0.042};
    const double ball2[3] = {-2, 1.5, 0.042};
    // Feet on the ground: no fall is detected in these 40 cycles.
    const std::string head = "(time (now 40.00))(GS (unum 5) (team left) (t 0.00) (pm PlayOn))"
                             "(FRP (n lf) (c 0.00 0.00 0.00) (f 0.00 0.00 22.50))"
                             "(FRP (n rf) (c 0.00 0.00 0.00) (f 0.00 0.00 22.50))";
    Feed(head + TiltedSee(p, 0, ball), 14);
    const Vector pos = wm.m_vSelfPos, b = wm.m_vBallPos;
    const double face = wm.m_dFaceAng;
    for (double tilt : {20.0, -25.0, 40.0}) {
        const Pose moved = {-2.7, 0.2, 0.55, 30};
        Feed(head + TiltedSee(moved, tilt, ball2), 9);
        EXPECT_TRUE(wm.m_vSelfPos == pos) << tilt;
        EXPECT_EQ(wm.m_dFaceAng, face) << tilt;
        EXPECT_TRUE(wm.m_vBallPos == b) << tilt;
    }
    // Level again: both follow.
    ASSERT_EQ(wm.m_FallState, FALL_NONE);
    Feed(head + TiltedSee({-2.7, 0.2, 0.55, 30}, 0, ball2), 9);
    EXPECT_LT(std::hypot(wm.m_vSelfPos.Vx + 2.7, wm.m_vSelfPos.Vy - 0.2), 0.01);
    EXPECT_LT((wm.m_vBallPos - Vector(-2, 1.5, 0.042)).GetMod(), 0.02);
}

// The field lines (server frame) as the standard server draws them, the
// centre circle as 10 segments.
std::vector<std::vector<double>> FieldLineSegments()
{
    std::vector<std::vector<double>> l = {
        {-15, 10, 15, 10},     {-15, -10, 15, -10},  {15, -10, 15, 10},      {-15, -10, -15, 10},
        {0, -10, 0, 10},       {13.2, -3, 13.2, 3},  {-13.2, -3, -13.2, 3},  {13.2, 3, 15, 3},
        {13.2, -3, 15, -3},    {-15, 3, -13.2, 3},   {-15, -3, -13.2, -3},
    };
    for (int k = 0; k < 10; k++) {
        const double a = k * 36 * pi / 180, b = (k + 1) * 36 * pi / 180;
        l.push_back({2 * cos(a), 2 * sin(a), 2 * cos(b), 2 * sin(b)});
    }
    return l;
}

// The part of each field line inside the cone, as "(L (pol ...) (pol ...))".
std::string SeenLines(const Pose& p)
{
    std::string s;
    for (const std::vector<double>& l : FieldLineSegments()) {
        int first = -1, last = -1;
        const int n = 2000;
        for (int k = 0; k <= n; k++) {
            const double x = l[0] + (l[2] - l[0]) * k / n, y = l[1] + (l[3] - l[1]) * k / n;
            if (InCone(p, x, y, 0)) {
                if (first < 0)
                    first = k;
                last = k;
            }
        }
        if (first < 0 || last == first)
            continue;
        auto at = [&](int k) {
            return SeenFrom(p, l[0] + (l[2] - l[0]) * k / n, l[1] + (l[3] - l[1]) * k / n, 0);
        };
        s += " (L " + Pol(at(first)) + " " + Pol(at(last)) + ")";
    }
    return s;
}

std::string WithLines(std::string msg, const Pose& p)
{
    return msg.insert(msg.find("(See") + 4, SeenLines(p));
}

// Fewer than two landmarks: the field lines in view fix what the landmark
// cannot. With one, where on its circle the robot stands; with none, the
// heading and the coordinates the lines cross (a coordinate no line crosses
// stays).
TEST_F(ViewTest, FieldLinesRefineTheKeptPose)
{
    const double ball[3] = {0, 0, 0.042};
    struct Case {
        Pose truth;
        int landmarks;
        Vector kept;
        double keptFace;
        bool fixesX, fixesY;
    } cases[] = {
        {{-5, 3, 0.55, 90}, 1, Vector(-5.4, 2.8, 0.55), 93, true, true},    // F1L, the sideline, the halfway line
        {{0.5, 5, 0.55, 90}, 0, Vector(0.2, 5.4, 0.55), 95, true, true},    // the sideline ahead, the halfway line
        {{-6, -6, 0.55, -90}, 0, Vector(-6.5, -5.6, 0.55), -84, false, true}, // only the sideline
    };
    for (const Case& c : cases) {
        ASSERT_EQ(InConeCount(c.truth), c.landmarks);
        wm = WorldModel();
        SenseParse = MsgParse();
        Feed(ConeMessage(c.truth, 40, 5, true, ball), 1);
        wm.m_vSelfPos = c.kept;
        wm.m_dFaceAng = c.keptFace;
        VecPosInfo k;
        k.vPos = c.kept;
        wm.MyPosQ.enQueueEx(k);
        // Without the lines: rule for one landmark, or nothing for none.
        Feed(ConeMessage(c.truth, 40.06, 5, true, ball), 1);
        const Vector plain = wm.m_vSelfPos;
        Feed(WithLines(ConeMessage(c.truth, 40.12, 5, true, ball), c.truth), 3);
        ASSERT_GT(SenseParse.m_iLineNum, 0);
        const std::string where = Num(c.truth.x) + "," + Num(c.truth.y);
        if (c.fixesX) {
            EXPECT_NEAR(wm.m_vSelfPos.Vx, c.truth.x, 0.02) << where;
        } else {
            EXPECT_NEAR(wm.m_vSelfPos.Vx, plain.Vx, 1e-9) << where;
        }
        if (c.fixesY) {
            EXPECT_NEAR(wm.m_vSelfPos.Vy, c.truth.y, 0.02) << where;
        }
        EXPECT_LT(std::fabs(AngDiff(wm.m_dFaceAng, c.truth.heading)), 0.2) << where;
    }
}

// A pose far from the truth (2 m off) matches no line, or the refinement would
// move it more than 1 m: the lines are not trusted and the pose stays.
TEST_F(ViewTest, FieldLinesFarFromTheKeptPoseAreLeftAlone)
{
    const double ball[3] = {0, 0, 0.042};
    const Pose truth = {0.5, 5, 0.55, 90};
    Feed(WithLines(ConeMessage(truth, 40, 5, true, ball), truth), 1);
    wm.m_vSelfPos = Vector(3, 6.5, 0.55);
    wm.m_dFaceAng = 90;
    VecPosInfo k;
    k.vPos = wm.m_vSelfPos;
    wm.MyPosQ.enQueueEx(k);
    Feed(WithLines(ConeMessage(truth, 40.06, 5, true, ball), truth), 3);
    EXPECT_TRUE(wm.m_vSelfPos == Vector(3, 6.5, 0.55));
    EXPECT_EQ(wm.m_dFaceAng, 90);
}

// The parser reads the two ends of every field line of a vision message.
TEST_F(ViewTest, ParserReadsFieldLines)
{
    SenseParse.Parse("(time (now 1.00))(See (L (pol 1.89 -0.09 -60.12) (pol 11.14 -0.07 -8.45)) (B (pol 1 2 3)) "
                     "(L (pol 17.38 -59.92 -5.47) (pol 18.69 -53.73 -5.17)))");
    ASSERT_EQ(SenseParse.m_iLineNum, 2);
    auto near = [](const Polar& a, double d, double h, double v) {
        return std::fabs(a.Px - d) < 1e-9 && std::fabs(a.Py - h) < 1e-9 && std::fabs(a.Pz - v) < 1e-9;
    };
    EXPECT_TRUE(near(SenseParse.m_PolLine[0][0], 1.89, -0.09, -60.12));
    EXPECT_TRUE(near(SenseParse.m_PolLine[0][1], 11.14, -0.07, -8.45));
    EXPECT_TRUE(near(SenseParse.m_PolLine[1][1], 18.69, -53.73, -5.17));
    // A message without vision keeps them; one with vision but no lines clears them.
    SenseParse.Parse("(time (now 1.02))");
    EXPECT_EQ(SenseParse.m_iLineNum, 2);
    SenseParse.Parse("(time (now 1.04))(See (B (pol 1 2 3)))");
    EXPECT_EQ(SenseParse.m_iLineNum, 0);
    // With two landmarks in view the lines are not read.
    SenseParse.Parse("(time (now 1.05))(See (F1L (pol 1 2 3)) (F2L (pol 1 2 3)) (L (pol 1 2 3) (pol 4 5 6)))");
    EXPECT_EQ(SenseParse.m_iLineNum, 0);
    // More lines than the record holds: the first ones are kept.
    std::string many = "(time (now 1.06))(See";
    for (int i = 0; i < 30; i++)
        many += " (L (pol " + std::to_string(i + 1) + ".00 1.00 2.00) (pol 3.00 4.00 5.00))";
    SenseParse.Parse(many + ")");
    EXPECT_EQ(SenseParse.m_iLineNum, MsgParse::kMaxLines);
    EXPECT_EQ(SenseParse.m_PolLine[MsgParse::kMaxLines - 1][0].Px, MsgParse::kMaxLines);
}

// Outside play-on the referee may move the robot and the ball: both count
// again only once vision confirms them (two landmarks for the pose).
TEST_F(ViewTest, APauseLeavesPoseAndBallToBeConfirmed)
{
    const double ball[3] = {1, 0, 0.042};
    const Pose facing = {-3, 0, 0.55, 0}; // four landmarks and the ball
    const Pose sideline = {0, 5, 0.55, 90}; // none, no ball
    Feed(ConeMessage(facing, 40, 5, true, ball), 3);
    EXPECT_FALSE(wm.IsPoseLost());
    EXPECT_FALSE(wm.IsBallLost());
    auto mode = [](std::string m, const char* pm) { return m.replace(m.find("PlayOn"), 6, pm); };
    Feed(mode(ConeMessage(sideline, 41, 5, true, ball), "KickIn_Right"), 3);
    Feed(ConeMessage(sideline, 41.1, 5, true, ball), 3);
    EXPECT_TRUE(wm.IsPoseLost());
    EXPECT_TRUE(wm.IsBallLost());
    // Seen during the pause, they count.
    Feed(mode(ConeMessage(facing, 41.2, 5, true, ball), "KickIn_Right"), 1);
    EXPECT_FALSE(wm.IsPoseLost());
    EXPECT_FALSE(wm.IsBallLost());
}

} // namespace
