// Spatial queries of the world model: distances and directions, the
// ball-relative frame, the kickable test, the approach areas, the shooting
// point, the omni-walk waypoint, player queries and the closest-player
// searches.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "msgparse.h"
#include "worldmodel.h"

namespace {

const double kEps = 1e-6;

class WmQueriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wm = WorldModel();
        SenseParse = MsgParse();
    }

    static void SetTeammate(int n, Vector v)
    {
        wm.m_TeamMate[n - 1].vPos = v;
        wm.m_TeamMate[n - 1].bValid = true;
    }
    static void SetOpp(int n, Vector v)
    {
        wm.m_Opponent[n - 1].vPos = v;
        wm.m_Opponent[n - 1].bValid = true;
    }
};

void ExpectVec(const Vector& got, double x, double y, double z, double eps = kEps)
{
    EXPECT_NEAR(got.Vx, x, eps);
    EXPECT_NEAR(got.Vy, y, eps);
    EXPECT_NEAR(got.Vz, z, eps);
}

TEST_F(WmQueriesTest, DistancesAndDirections)
{
    EXPECT_NEAR(wm.GetDist(Vector(1, 2, 3), Vector(4, 6, 3)), 5, kEps);
    EXPECT_NEAR(wm.GetDist(Vector(0, 0, 0), Vector(0, 0, 2)), 2, kEps);
    EXPECT_NEAR(wm.GetDistInXY(Vector(1, 2, 3), Vector(4, 6, -7)), 5, kEps);

    wm.m_vSelfPos = Vector(1, 1, 0.4);
    wm.m_vBallPos = Vector(4, 5, 0.042);
    EXPECT_NEAR(wm.GetMeToBallDistInXY(), 5, kEps);
    EXPECT_NEAR(wm.GetMeToBallDist(), std::sqrt(25 + 0.358 * 0.358), kEps);

    // The way from the second point to the first.
    EXPECT_NEAR(wm.GetXYAngle(Vector(0, 1, 0), Vector(0, 0, 0)), 90, kEps);
    EXPECT_NEAR(wm.GetXYAngle(Vector(-1, 0, 0), Vector(0, 0, 0)), -180, kEps);
    // From vPos toward the agent, not the other way round.
    wm.m_vSelfPos = Vector(0, 0, 0.4);
    EXPECT_NEAR(wm.GetXYAngleToPos(Vector(0, 2, 0)), -90, kEps);
}

TEST_F(WmQueriesTest, BallRelMeXYAngleIsNotNormalised)
{
    wm.m_dBodyAng = 170;
    SenseParse.m_PolBallPos.PolPos = Polar(2, 30, -10);
    EXPECT_NEAR(wm.GetBallRelMeXYAngle(), 200, kEps);
}

TEST_F(WmQueriesTest, MeRelBallFrame)
{
    struct Case {
        Vector ball, target, self;
        double x, y;
    };
    const std::vector<Case> cases = {
        {Vector(0, 0, 0), Vector(0, 5, 0), Vector(0, -1, 0), -1, 0},
        {Vector(0, 0, 0), Vector(0, 5, 0), Vector(1, 0, 0.4), 0, -1},  // right of the line
        {Vector(0, 0, 0), Vector(0, 5, 0), Vector(-1, 0, 0.4), 0, 1},  // left of the line
        {Vector(10, 0, 0.04), Vector(15, 0, 0), Vector(9.81, 0.02, 0.4), -0.19, 0.02},
        // Kick line toward -x: directions near -180 and 180 mix in the difference.
        {Vector(0, 0, 0), Vector(-5, 0, 0), Vector(0.3, -0.1, 0), -0.3, 0.1},
        {Vector(2, 2, 0), Vector(2, 2, 0), Vector(3, 2, 0), 1, 0},  // target on the ball
    };
    for (const Case& c : cases) {
        wm.m_vBallPos = c.ball;
        wm.m_vSelfPos = c.self;
        SCOPED_TRACE(testing::Message() << "self " << c.self << " target " << c.target);
        ExpectVec(wm.GetMeRelBall(c.target), c.x, c.y, 0);
    }
}

TEST_F(WmQueriesTest, IsKickable)
{
    struct Case {
        Vector ball, target, self;
        double body;
        bool kickable;
    };
    const Vector ball(10, 0, 0.042);
    const Vector goal(15, 0, 0);
    // A kick line toward -x: its direction is exactly -180.
    const Vector back(5, 0, 0);
    // A kick line at -179 degrees.
    const double a = -179 * pi / 180;
    const Vector slant(10 + 5 * std::cos(a), 5 * std::sin(a), 0);
    const Vector behindSlant(10 - 0.19 * std::cos(a), -0.19 * std::sin(a), 0.4);
    const std::vector<Case> cases = {
        {ball, goal, Vector(9.81, 0.02, 0.4), 0, true},
        {ball, goal, Vector(9.85, 0, 0.4), 0, false},      // too close
        {ball, goal, Vector(9.75, 0, 0.4), 0, false},      // too far
        {ball, goal, Vector(9.8, 0.1, 0.4), 0, false},     // off the line
        {ball, goal, Vector(9.81, 0.02, 0.4), 5, false},   // heading off by 5
        {ball, goal, Vector(9.81, 0.02, 0.4), 4.9, true},
        {ball, goal, Vector(9.81, 0.02, 0.4), -4.9, true},
        {ball, goal, Vector(9.81, -0.05, 0.4), 0, true},
        {ball, goal, Vector(10.19, 0, 0.4), 0, false},     // ahead of the ball
        // The heading difference is wrapped before the 5-degree test.
        {ball, back, Vector(10.19, 0.02, 0.4), 179, true},
        {ball, back, Vector(10.19, 0.02, 0.4), -179, true},
        {ball, back, Vector(10.19, 0.02, 0.4), 180, true},
        {ball, back, Vector(10.19, 0.02, 0.4), 170, false},
        {ball, slant, behindSlant, 179, true},
        {ball, slant, behindSlant, 177, true},
        {ball, slant, behindSlant, 175, false},
        {ball, slant, behindSlant, -175, true},
    };
    for (const Case& c : cases) {
        wm.m_vBallPos = c.ball;
        wm.m_vSelfPos = c.self;
        wm.m_dBodyAng = c.body;
        SCOPED_TRACE(testing::Message() << "self " << c.self << " target " << c.target
                                        << " body " << c.body);
        EXPECT_EQ(wm.IsKickable(c.target), c.kickable);
    }
}

TEST_F(WmQueriesTest, InWhichAreaWithItsPrintedLine)
{
    struct Case {
        Vector self;
        int area;
    };
    const std::vector<Case> cases = {
        {Vector(9.7, 0, 0.4), 1},     {Vector(9.9, 0.3, 0.4), 2},
        {Vector(10.5, 0.5, 0.4), 2},  {Vector(9.9, -0.3, 0.4), 2},
        {Vector(9.9, 0.1, 0.4), 3},   {Vector(10.5, 0, 0.4), 3},
        {Vector(9.85, 0.5, 0.4), 2},  // X = -0.15 is not behind
        {Vector(9.8, 0.5, 0.4), 1},   // behind wins over off the line
    };
    wm.m_vBallPos = Vector(10, 0, 0.042);
    for (const Case& c : cases) {
        wm.m_vSelfPos = c.self;
        testing::internal::CaptureStdout();
        int area = wm.InWhichArea(Vector(15, 0, 0));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(area, c.area) << c.self;
        EXPECT_EQ(out, "areaType::::" + std::to_string(c.area) + "\n");
    }
}

TEST_F(WmQueriesTest, FaceBallAndTurnToKickAlwaysHold)
{
    wm.m_vSelfPos = Vector(3, 3, 0.4);
    EXPECT_TRUE(wm.IsFaceBall(Vector(15, 0, 0)));
    EXPECT_TRUE(wm.IsTurnToKick(Vector(-15, 7, 0)));
}

TEST_F(WmQueriesTest, ShootPos)
{
    wm.m_vBallPos = Vector(10, 0, 0.042);
    ExpectVec(wm.GetShootPos(Vector(15, 0, 0), 0.2), 9.8, 0, 0);
    // The result carries the target's z.
    ExpectVec(wm.GetShootPos(Vector(15, 0, 0.5), 0.2), 9.8, 0, 0.5);
    wm.m_vBallPos = Vector(3, 4, 0.042);
    ExpectVec(wm.GetShootPos(Vector(0, 0, 0), 5), 6, 8, 0);
    ExpectVec(wm.GetShootPos(Vector(0, 0, 0), 0), 3, 4, 0);

    // Ball on the target: no line to shoot along, the ball position is the answer.
    wm.m_vBallPos = Vector(15, 0, 0.042);
    Vector p = wm.GetShootPos(Vector(15, 0, 0), 0.2);
    EXPECT_TRUE(p == Vector(15, 0, 0.042));
    EXPECT_FALSE(std::isnan(p.Vx) || std::isnan(p.Vy) || std::isnan(p.Vz));
}

TEST_F(WmQueriesTest, TentativePosForOmdiWalkWithItsPrintedLine)
{
    struct Case {
        Vector dest;
        double destAng;
        Vector cur;
        double x, y;
    };
    const std::vector<Case> cases = {
        {Vector(2, 2, 0), 0, Vector(0, 0, 0), 0, 2},
        {Vector(2, 0, 0), 0, Vector(0, 0, 0), 1, 0},
        {Vector(0, 2, 0.3), 90, Vector(0, 0, 0.4), 0, 1},
        {Vector(1, 1, 0), 180, Vector(3, 1, 0), 2, 1},
        {Vector(1, 1, 0), -180, Vector(3, 1, 0), 2, 1},
        {Vector(1, 1, 0), 45, Vector(1, 1, 0), 1, 1},  // already there
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Vector v = wm.GetTentativePosForOmdiWalk(c.dest, c.destAng, c.cur, 12345);
        std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(testing::Message() << "dest " << c.dest << " ang " << c.destAng);
        ExpectVec(v, c.x, c.y, 0);
        std::ostringstream expected;
        expected << "ccccccccccc               " << v << "\n";
        EXPECT_EQ(out, expected.str());
    }

    // Beyond 90 degrees off the approach the waypoint lies ahead of the destination.
    testing::internal::CaptureStdout();
    Vector ahead = wm.GetTentativePosForOmdiWalk(Vector(2, 0, 0), 135, Vector(0, 0, 0), 0);
    testing::internal::GetCapturedStdout();
    ExpectVec(ahead, 1, 1, 0);
    const double h = 135 * pi / 180;
    EXPECT_GT((ahead.Vx - 2) * std::cos(h) + ahead.Vy * std::sin(h), 0);
}

TEST_F(WmQueriesTest, TentativePosForOmdiWalkFromOwnPose)
{
    wm.m_vSelfPos = Vector(-1, -1, 0.4);
    wm.m_dBodyAng = 77;
    testing::internal::CaptureStdout();
    Vector v = wm.GetTentativePosForOmdiWalk(Vector(1, 1, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    ExpectVec(v, -1, 1, 0);
    EXPECT_EQ(out.rfind("ccccccccccc               (", 0), 0u);
}

TEST_F(WmQueriesTest, GoalieAbnormalAndBallInOurArea)
{
    EXPECT_FALSE(wm.IsMeGoalie());
    wm.m_iUnum = 1;
    EXPECT_TRUE(wm.IsMeGoalie());

    struct Abn {
        double z;
        bool valid;
        bool abnormal;
    };
    for (const Abn& c : {Abn{0.15, true, true}, Abn{0.16, true, false}, Abn{0.0, false, true},
                         Abn{0.3, false, false}, Abn{-1, true, true}}) {
        wm.m_TeamMate[3].vPos = Vector(1, 1, c.z);
        wm.m_TeamMate[3].bValid = c.valid;
        wm.m_Opponent[7].vPos = Vector(1, 1, c.z);
        wm.m_Opponent[7].bValid = c.valid;
        EXPECT_EQ(wm.IsTeammateAbnormal(4), c.abnormal) << c.z;
        EXPECT_EQ(wm.IsOppAbnormal(8), c.abnormal) << c.z;
    }
    // Numbers outside 1..11 name nobody.
    for (int n : {0, 12, -3}) {
        EXPECT_FALSE(wm.IsTeammateAbnormal(n));
        EXPECT_FALSE(wm.IsOppAbnormal(n));
    }

    struct Fa {
        double x, y;
        bool in;
    };
    for (const Fa& c : {Fa{-0.48, 0, true}, Fa{-0.47, 0, false}, Fa{-14, 1.99, true},
                        Fa{-14, 2, false}, Fa{-14, -2, false}, Fa{-14, -1.5, true},
                        Fa{3, 0, false}}) {
        wm.m_vBallPos = Vector(c.x, c.y, 0.042);
        EXPECT_EQ(wm.IsBallInOurFA(), c.in) << c.x << " " << c.y;
    }
}

VecPosInfo Sample(Vector v, double t)
{
    VecPosInfo s;
    s.vPos = v;
    s.dTime = t;
    s.bValid = true;
    return s;
}

TEST_F(WmQueriesTest, BallAndOwnSpeed)
{
    // Fewer than two samples: no speed.
    ExpectVec(wm.CalcBallSpeed(), 0, 0, 0);
    ExpectVec(wm.CalcMySpeed(), 0, 0, 0);
    wm.BallPosQ.enQueueEx(Sample(Vector(1, 1, 0), 10));
    ExpectVec(wm.CalcBallSpeed(), 0, 0, 0);
    // Two samples of the same time: no speed, not infinity.
    wm.BallPosQ.enQueueEx(Sample(Vector(2, 1, 0), 10));
    ExpectVec(wm.CalcBallSpeed(), 0, 0, 0);
    // The two newest samples count.
    wm.BallPosQ.enQueueEx(Sample(Vector(2.1, 0.8, 0), 10.02));
    ExpectVec(wm.CalcBallSpeed(), 5, -10, 0);

    wm.m_vBallPos = Vector(2.1, 0.8, 0.042);
    ExpectVec(wm.PredictBallPosAfterCycles(0), 2.1, 0.8, 0.042);
    ExpectVec(wm.PredictBallPosAfterCycles(10), 3.1, -1.2, 0.042);

    wm.MyPosQ.enQueueEx(Sample(Vector(0, 0, 0.4), 1));
    wm.MyPosQ.enQueueEx(Sample(Vector(0.1, 0, 0.4), 1.5));
    ExpectVec(wm.CalcMySpeed(), 0.2, 0, 0);
}

// Ball ground point (3, 0) and the agent at the origin with its camera at the
// ball's height, so every reference point is plain.
class WmClosestTest : public WmQueriesTest {
protected:
    void SetUp() override
    {
        WmQueriesTest::SetUp();
        wm.m_vSelfPos = Vector(0, 0, 0.042);
        wm.m_dFaceAng = 0;
        SenseParse.m_PolBallPos.PolPos = Polar(3, 0, -5);
    }
};

struct Family {
    const char* name;
    Vector ref;
    double (WorldModel::*mateDist)(int);
    double (WorldModel::*oppDist)(int);
    double (WorldModel::*mateClosest)(int&);
    double (WorldModel::*oppClosest)(int&);
    double (WorldModel::*eitherClosest)(int&, bool&);
};

const std::vector<Family>& Families()
{
    static const std::vector<Family> f = {
        {"ball", Vector(3, 0, 0), &WorldModel::GetTeammateDistToBall,
         &WorldModel::GetOppDistToBall, &WorldModel::GetClosestToBallTeammate,
         &WorldModel::GetClosestToBallOpp, &WorldModel::GetClosestToBallPlayer},
        {"own goal", Vector(-15, 0, 0), &WorldModel::GetTeammateDistToOwnGoal,
         &WorldModel::GetOppDistToOwnGoal, &WorldModel::GetClosestToOwnGoalTeammate,
         &WorldModel::GetClosestToOwnGoalOpp, &WorldModel::GetClosestToOwnGoalPlayer},
        {"opp goal", Vector(15, 0, 0), &WorldModel::GetTeammateDistToOppGoal,
         &WorldModel::GetOppDistToOppGoal, &WorldModel::GetClosestToOppGoalTeammate,
         &WorldModel::GetClosestToOppGoalOpp, &WorldModel::GetClosestToOppGoalPlayer},
        {"me", Vector(0, 0, 0), &WorldModel::GetTeammateDistToMe, &WorldModel::GetOppDistToMe,
         &WorldModel::GetClosestToMeTeammate, &WorldModel::GetClosestToMeOpp,
         &WorldModel::GetClosestToMePlayer},
    };
    return f;
}

// Expected distance of a player at ground distance d from the reference:
// for "me" the agent's camera height (0.042 here) stays in the difference.
double Expected(const Family& f, double d)
{
    return std::string(f.name) == "me" ? std::hypot(d, 0.042) : d;
}

TEST_F(WmClosestTest, PerPlayerDistancesIgnoreHeightsAndInvalidEntries)
{
    for (const Family& f : Families()) {
        SetUp();
        SCOPED_TRACE(f.name);
        // Player height plays no part: it is set to 0 before measuring.
        SetTeammate(2, f.ref + Vector(0, 1.5, 0.35));
        SetOpp(5, f.ref + Vector(-1.2, 0, 0.2));
        EXPECT_NEAR((wm.*f.mateDist)(2), Expected(f, 1.5), kEps);
        EXPECT_NEAR((wm.*f.oppDist)(5), Expected(f, 1.2), kEps);
        EXPECT_EQ((wm.*f.mateDist)(3), -1);
        EXPECT_EQ((wm.*f.oppDist)(2), -1);
        EXPECT_EQ((wm.*f.mateDist)(0), -1);
        EXPECT_EQ((wm.*f.oppDist)(12), -1);
        // A valid entry that still lies below ground reads as not valid.
        SetOpp(6, f.ref + Vector(0.1, 0, -0.5));
        EXPECT_EQ((wm.*f.oppDist)(6), -1);
    }
}

TEST_F(WmClosestTest, BallDistanceUsesTheGroundEstimate)
{
    // m_vBallPos is not the reference; the estimate from the seen ball is.
    wm.m_vBallPos = Vector(-7, -7, 0.042);
    SetTeammate(4, Vector(3, 2, 0.3));
    EXPECT_NEAR(wm.GetTeammateDistToBall(4), 2, kEps);
    // A failed estimate measures to the far marker (110, 110).
    wm.m_vSelfPos = Vector(0, 0, 5);
    EXPECT_NEAR(wm.GetTeammateDistToBall(4), std::hypot(107, 108), 1e-9);
}

TEST_F(WmClosestTest, OneSideSearches)
{
    for (const Family& f : Families()) {
        SetUp();
        SCOPED_TRACE(f.name);
        int n = 99;
        // Nobody valid: -1 and number 1.
        EXPECT_EQ((wm.*f.mateClosest)(n), -1);
        EXPECT_EQ(n, 1);
        n = 99;
        EXPECT_EQ((wm.*f.oppClosest)(n), -1);
        EXPECT_EQ(n, 1);

        // Ties keep the lower number; a nearer higher number wins.
        SetTeammate(7, f.ref + Vector(0, 2, 0.3));
        SetTeammate(4, f.ref + Vector(2, 0, 0.3));
        SetTeammate(9, f.ref + Vector(0, -3, 0.3));
        EXPECT_NEAR((wm.*f.mateClosest)(n), Expected(f, 2), kEps);
        EXPECT_EQ(n, 4);
        SetTeammate(11, f.ref + Vector(0.5, 0, 0.3));
        EXPECT_NEAR((wm.*f.mateClosest)(n), Expected(f, 0.5), kEps);
        EXPECT_EQ(n, 11);
        // An entry that is not valid is skipped, wherever it lies.
        wm.m_TeamMate[0].vPos = f.ref;
        EXPECT_NEAR((wm.*f.mateClosest)(n), Expected(f, 0.5), kEps);
        EXPECT_EQ(n, 11);

        SetOpp(1, f.ref + Vector(0, 1, 0.3));
        SetOpp(3, f.ref + Vector(0, 1, 0.3));
        EXPECT_NEAR((wm.*f.oppClosest)(n), Expected(f, 1), kEps);
        EXPECT_EQ(n, 1);
    }
}

TEST_F(WmClosestTest, EitherSideNeverPicksAnEmptySide)
{
    struct Case {
        double mate;  // ground distance of teammate 3, < 0: no valid teammate
        double opp;   // ground distance of opponent 6, < 0: no valid opponent
        bool team;
        int num;
        double dist;  // ground distance of the winner, < 0: -1 reported
    };
    const std::vector<Case> cases = {
        {1.5, 1.2, false, 6, 1.2},
        {1.2, 1.5, true, 3, 1.2},
        {1.2, 1.2, false, 6, 1.2},  // ties go to the opponent
        {-1, 1.2, false, 6, 1.2},   // no teammate
        {1.5, -1, true, 3, 1.5},    // no opponent
        {-1, -1, false, 1, -1},     // nobody at all
    };
    for (const Family& f : Families()) {
        for (const Case& c : cases) {
            SetUp();
            SCOPED_TRACE(testing::Message() << f.name << " mate " << c.mate << " opp " << c.opp);
            if (c.mate >= 0)
                SetTeammate(3, f.ref + Vector(0, c.mate, 0.3));
            if (c.opp >= 0)
                SetOpp(6, f.ref + Vector(-c.opp, 0, 0.3));
            int n = 99;
            bool team = !c.team;
            double d = (wm.*f.eitherClosest)(n, team);
            EXPECT_EQ(team, c.team);
            EXPECT_EQ(n, c.num);
            if (c.dist < 0)
                EXPECT_EQ(d, -1);
            else
                EXPECT_NEAR(d, Expected(f, c.dist), kEps);
        }
    }
}

TEST_F(WmClosestTest, ClosestToMeFindsTheAgentItself)
{
    // The camera height stays in every distance to the agent, so no teammate
    // beside the agent comes nearer than its own entry at its ground point.
    wm.m_iUnum = 5;
    wm.m_vSelfPos = Vector(2, 3, 0.4);
    SetTeammate(5, Vector(2, 3, 0.4));
    SetTeammate(2, Vector(2.05, 3, 0.3));
    SetTeammate(7, Vector(2, 3.01, 0.3));
    int n = 0;
    EXPECT_NEAR(wm.GetClosestToMeTeammate(n), 0.4, kEps);
    EXPECT_EQ(n, 5);
    // Only a teammate on the very same ground point with a lower number ties and wins.
    SetTeammate(1, Vector(2, 3, 0.3));
    EXPECT_NEAR(wm.GetClosestToMeTeammate(n), 0.4, kEps);
    EXPECT_EQ(n, 1);
}

}  // namespace
