// Team play under the play profile: the team message, the choice of the
// attacker and the roles, the places (apart from mates, the referee's
// distance, the keeper's guard), and the first step of each set play.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "acthandle.h"
#include "decision.h"
#include "decision_globals.h"
#include "msgparse.h"
#include "skill.h"
#include "teamplay.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

double Dist(const Vector& a, const Vector& b) { return std::hypot(a.Vx - b.Vx, a.Vy - b.Vy); }

TEST(TeamMessage, RoundTripWithinTheServersLimits)
{
    MateReport me;
    me.dCost = 3.14;
    me.bAttacking = true;
    me.bBall = true;
    me.vPos = Vector(-14.96, 9.9, 0.5);
    me.vBall = Vector(14.5, -9.96, 0.04);
    for (int n : {1, 9, 10, 11}) {
        const std::string s = TeamPlaySayText(n, me);
        ASSERT_EQ(s.size(), static_cast<size_t>(kTeamPlaySayLength)) << s;
        for (char c : s)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s;
        int iUnum = 0;
        MateReport r;
        ASSERT_TRUE(ParseTeamPlaySay(s, iUnum, r)) << s;
        EXPECT_EQ(iUnum, n);
        EXPECT_NEAR(r.dCost, 3.2, 1e-9); // 0.2 s steps
        EXPECT_TRUE(r.bAttacking && r.bBall && !r.bFallen);
        EXPECT_NEAR(r.vPos.Vx, -15, 1e-9); // decimetres
        EXPECT_NEAR(r.vPos.Vy, 9.9, 1e-9);
        EXPECT_NEAR(r.vBall.Vx, 14.5, 1e-9);
        EXPECT_NEAR(r.vBall.Vy, -10, 1e-9);
    }
    // Off the field and slow: clamped, never a longer text.
    me.vPos = Vector(-40, 100, 0);
    me.dCost = 1e9;
    int iUnum = 0;
    MateReport r;
    ASSERT_TRUE(ParseTeamPlaySay(TeamPlaySayText(5, me), iUnum, r));
    EXPECT_NEAR(r.vPos.Vx, -15, 1e-9);
    EXPECT_NEAR(r.vPos.Vy, 89.9, 1e-9);
    EXPECT_NEAR(r.dCost, 19.8, 1e-9);

    const char* const bad[] = {
        "",                      // empty
        "zm5195150100150100x",   // too long
        "zm519515010015010",     // too short
        "zx5195150100150100",    // other tag
        "zm0195150100150100",    // no number 0
        "zmc195150100150100",    // nor 12
        "zm51981501001501a0",    // a letter in a number
        "zm5198150100150100",    // flags above 7
        "zolv0005||||||||||~",   // the standard message
    };
    for (const char* s : bad) {
        int n = 7;
        MateReport keep;
        keep.dCost = 42;
        EXPECT_FALSE(ParseTeamPlaySay(s, n, keep)) << s;
        EXPECT_EQ(n, 7) << s;
        EXPECT_EQ(keep.dCost, 42) << s;
    }
}

MateReport Mate(double cost, bool attacking = false, double heard = 10, Vector pos = Vector(0, 0, 0))
{
    MateReport r;
    r.bValid = true;
    r.dHeard = heard;
    r.dCost = cost;
    r.bAttacking = attacking;
    r.vPos = pos;
    return r;
}

TEST(TeamRoles, OneAttackerAllAgreeOn)
{
    struct Case {
        const char* what;
        int me;
        double myCost;
        bool iAttack;
        int mate;          // a teammate's number, or 0
        MateReport report; // its report
        int attacker;
    };
    const Case cases[] = {
        {"alone", 2, 5, false, 0, MateReport(), 2},
        {"a faster mate", 2, 5, false, 9, Mate(3), 9},
        {"a slower mate", 2, 5, false, 9, Mate(7), 2},
        {"the attacker keeps the ball within the bonus", 2, 4.5, false, 9, Mate(5, true), 9},
        {"... and loses it beyond", 2, 3.9, false, 9, Mate(5, true), 2},
        {"my own bonus", 9, 5.5, true, 2, Mate(5), 9},
        {"a tie goes to the lower number", 9, 5, false, 2, Mate(5), 2},
        {"... from either side", 2, 5, false, 9, Mate(5), 2},
        {"a report older than its lifetime", 2, 5, false, 9, Mate(1, false, 10 - kReportLifetime - 0.1), 2},
        {"the keeper never attacks in the field", 2, 5, false, kProfileKeeperUnum, Mate(0.5), 2},
        {"a fallen mate says its cost with the get-up", 2, 5, false, 9, Mate(8), 2},
    };
    for (const Case& c : cases) {
        MateReport mates[11];
        if (c.mate)
            mates[c.mate - 1] = c.report;
        EXPECT_EQ(ChooseAttacker(c.me, c.myCost, c.iAttack, mates, 10), c.attacker) << c.what;
    }
    // Both sides of a pair reach the same choice from each other's reports.
    MateReport seenBy2[11], seenBy9[11];
    seenBy2[8] = Mate(4.2);
    seenBy9[1] = Mate(4.6);
    EXPECT_EQ(ChooseAttacker(2, 4.6, false, seenBy2, 10), 9);
    EXPECT_EQ(ChooseAttacker(9, 4.2, false, seenBy9, 10), 9);
}

TEST(TeamRoles, OthersSupportOrStayBack)
{
    MateReport mates[11];
    // One besides the attacker: it supports.
    EXPECT_EQ(ChooseRole(2, 9, Vector(-5, 0, 0), mates, 10), TeamRole::Support);
    EXPECT_EQ(ChooseRole(9, 9, Vector(-5, 0, 0), mates, 10), TeamRole::Attack);
    // Two: the one nearer the own goal defends.
    mates[2] = Mate(9, false, 10, Vector(-8, 0, 0)); // number 3
    EXPECT_EQ(ChooseRole(2, 9, Vector(-5, 0, 0), mates, 10), TeamRole::Support);
    EXPECT_EQ(ChooseRole(2, 9, Vector(-10, 0, 0), mates, 10), TeamRole::Defend);
    // Three: the defender, the lowest-numbered of the others supports, the rest keep the formation.
    mates[3] = Mate(9, false, 10, Vector(-2, 0, 0)); // number 4
    mates[1] = Mate(9, false, 10, Vector(-5, 0, 0)); // number 2, as the others hear it
    EXPECT_EQ(ChooseRole(2, 9, Vector(-5, 0, 0), mates, 10), TeamRole::Support);
    EXPECT_EQ(ChooseRole(4, 9, Vector(-2, 0, 0), mates, 10), TeamRole::Formation);
    EXPECT_EQ(ChooseRole(3, 9, Vector(-8, 0, 0), mates, 10), TeamRole::Defend);
    // Formation places: apart from each other, moved with the ball, on the field.
    for (const Vector& ball : {Vector(0, 0, 0), Vector(10, 8, 0), Vector(-12, -8, 0)}) {
        for (int a = 2; a <= 11; ++a) {
            const Vector pa = FormationPoint(a, ball);
            EXPECT_LE(std::fabs(pa.Vx), 14.5);
            EXPECT_LE(std::fabs(pa.Vy), 9.5);
            for (int b = a + 1; b <= 11; ++b)
                EXPECT_GE(Dist(pa, FormationPoint(b, ball)), 1.5) << a << " " << b;
        }
    }
    EXPECT_NEAR(FormationPoint(6, Vector(10, 0, 0)).Vx - FormationPoint(6, Vector(0, 0, 0)).Vx, 5, 1e-9);
    // The keeper's report does not count as a field player.
    MateReport keeper[11];
    keeper[kProfileKeeperUnum - 1] = Mate(9, false, 10, Vector(-14, 0, 0));
    EXPECT_EQ(ChooseRole(2, 9, Vector(-5, 0, 0), keeper, 10), TeamRole::Support);

    // Time to the ball: from behind it is shorter than from its far side,
    // and a fallen robot adds its get-up.
    const Vector ball(0, 0, 0), aim(15, 0, 0);
    const double tBehind = TimeToBall(Vector(-2, 0, 0), 0, ball, aim, false);
    EXPECT_NEAR(tBehind, 1.65 / 0.45, 1e-9);
    EXPECT_GT(TimeToBall(Vector(2, 0, 0), 180, ball, aim, false), tBehind + 1);
    EXPECT_GT(TimeToBall(Vector(-2, 0, 0), 180, ball, aim, false), tBehind + 2.9);
    EXPECT_NEAR(TimeToBall(Vector(-2, 0, 0), 0, ball, aim, true), tBehind + 5, 1e-9);
}

TEST(TeamPlaces, PlacesKeepApartAndKeepTheRefereesDistance)
{
    // Support: in play on beyond the own third ahead of the ball, beside its way to the goal
    // and toward the middle; in the own third and outside play on behind the ball; near the
    // middle line on the side the support stands on. Defence on the goal line's way.
    struct Support {
        Vector ball, self;
        bool playOn;
        double x, y;
    };
    const Support supports[] = {
        {{4, 3, 0}, {0, 0, 0}, true, 7.333, 0.018},    // 4 m along (11, -3), 2 m aside
        {{4, 3, 0}, {0, 0, 0}, false, 1.5, 1.0},       // a set play: behind
        {{-8, 3, 0}, {0, 0, 0}, true, -10.5, 1.0},     // the own third: behind
        {{0, 0.3, 0}, {-1, 2, 0}, true, 4.039, 2.220}, // near the middle line: its own side
        {{0, 0.3, 0}, {-1, -2, 0}, true, 3.959, -1.780},
        {{0, -0.3, 0}, {-1, 2, 0}, false, -2.5, 1.7},
        {{12, 1, 0}, {0, 0, 0}, true, 11.996, -1.107}, // near the goal: 2.5 m from its centre
    };
    for (const Support& c : supports) {
        const Vector p = RolePoint(TeamRole::Support, c.ball, c.self, c.playOn);
        EXPECT_NEAR(p.Vx, c.x, 2e-3) << c.ball.Vx << " " << c.ball.Vy << " " << c.self.Vy << " " << c.playOn;
        EXPECT_NEAR(p.Vy, c.y, 2e-3) << c.ball.Vx << " " << c.ball.Vy << " " << c.self.Vy << " " << c.playOn;
    }
    const Vector d = RolePoint(TeamRole::Defend, Vector(5, -5, 0), Vector(0, 0, 0), true);
    EXPECT_NEAR(d.Vx, -7, 1e-9);
    EXPECT_NEAR(d.Vy, -2, 1e-9);
    EXPECT_LE(RolePoint(TeamRole::Defend, Vector(-13, 0, 0), Vector(0, 0, 0), true).Vx, -12.5 + 1e-9);
    EXPECT_LT(RolePoint(TeamRole::Support, Vector(14.9, 9.9, 0), Vector(0, 0, 0), true).Vy, 9.5 + 1e-9);

    struct Apart {
        Vector p, other, want;
    };
    const Apart apart[] = {
        {Vector(0, 0, 0), Vector(0, 0.2, 0), Vector(0, -0.85, 0)},  // pushed to its far side
        {Vector(0, 0.5, 0), Vector(0.6, 0, 0), Vector(0, 0.85, 0)}, // sqrt(1 - 0.36) + 0.05 beyond
        {Vector(0, 0, 0), Vector(1.2, 0, 0), Vector(0, 0, 0)},      // far enough: unchanged
        {Vector(0, 9.3, 0), Vector(0, 9.2, 0), Vector(0, 8.15, 0)}, // not pushed off the field
    };
    for (const Apart& a : apart) {
        const Vector p = KeepApart(a.p, &a.other, 1, 1.0);
        EXPECT_NEAR(p.Vx, a.want.Vx, 1e-9);
        EXPECT_NEAR(p.Vy, a.want.Vy, 1e-9);
        EXPECT_GE(Dist(p, a.other), 1.0 - 1e-9);
    }

    struct SetPlay {
        const char* what;
        Vector p, ball;
        bool bKickOff;
    };
    const SetPlay plays[] = {
        {"a place on the ball", Vector(3, 4, 0), Vector(3, 4, 0), false},
        {"a place 1 m off", Vector(2, 4, 0), Vector(3, 4, 0), false},
        {"at a corner, on the line", Vector(14, 9.6, 0), Vector(15, 10, 0), false},
        {"their kick-off, in their half", Vector(1, 0.5, 0), Vector(0, 0, 0), true},
        {"their kick-off, in the circle", Vector(-1, 0, 0), Vector(0, 0, 0), true},
        {"far already", Vector(-5, 0, 0), Vector(3, 0, 0), false},
    };
    for (const SetPlay& c : plays) {
        const Vector p = KeepSetPlayDistance(c.p, c.ball, c.bKickOff);
        EXPECT_GE(Dist(p, c.ball), kSetPlayDistance - 1e-9) << c.what;
        EXPECT_LE(std::fabs(p.Vx), 14.5 + 1e-9) << c.what;
        EXPECT_LE(std::fabs(p.Vy), 9.5 + 1e-9) << c.what;
        if (c.bKickOff) {
            EXPECT_LT(p.Vx, 0) << c.what;
            EXPECT_GE(std::hypot(p.Vx, p.Vy), kSetPlayDistance - 1e-9) << c.what;
        }
    }
    EXPECT_NEAR(KeepSetPlayDistance(Vector(-5, 0, 0), Vector(3, 0, 0), false).Vx, -5, 1e-12);
}

TEST(TeamPlaces, KeeperGuardsTheLineToTheBall)
{
    struct Case {
        Vector ball, want;
    };
    const Case cases[] = {
        {Vector(0, 0, 0), Vector(-14, 0, 0)},                 // straight out
        {Vector(-9, 6, 0), Vector(-14.293, 0.707, 0)},        // 1 m along the line to the ball
        {Vector(-14, 9, 0), Vector(-14.6, 0.9, 0)},           // wide: kept on the goal's width
        {Vector(-14.5, 0.2, 0), Vector(-14.6, 0.089, 0)},     // the ball at the goal: between it and the line
        {Vector(-16, 0, 0), Vector(-14.6, -0.686, 0)},        // behind the line: never into the goal
    };
    for (const Case& c : cases) {
        const Vector g = KeeperGuardPoint(c.ball, kKeeperOut);
        EXPECT_NEAR(g.Vx, c.want.Vx, 0.01) << c.ball.Vx << "," << c.ball.Vy;
        EXPECT_NEAR(g.Vy, c.want.Vy, 0.01) << c.ball.Vx << "," << c.ball.Vy;
        EXPECT_LE(std::fabs(g.Vy), 0.9 + 1e-9);
        EXPECT_GE(g.Vx, -14.6 - 1e-9);
    }
    EXPECT_TRUE(InOwnPenaltyArea(Vector(-13.5, 1.9, 0)));
    EXPECT_FALSE(InOwnPenaltyArea(Vector(-13.1, 0, 0)));
    EXPECT_FALSE(InOwnPenaltyArea(Vector(-14, 2, 0)));
    // The clearance goes forward and out to the ball's side.
    for (double y : {-1.0, 0.0, 1.0}) {
        const Vector a = KeeperClearAim(Vector(-14, y, 0));
        EXPECT_GT(a.Vx, -14 + 2);
        EXPECT_GT(std::fabs(a.Vy), std::fabs(y) + 3);
        EXPECT_EQ(a.Vy > 0, y >= 0);
    }
}

TEST(TeamPlaces, KeeperDivesToTheSideOfAShotOnTarget)
{
    const Vector self(-14, 0, 0);
    struct Case {
        const char* what;
        Vector ball, vel;
        double body;
        int side;
    };
    // From 6 m, 8 m/s at the goal: 0.6 s to the keeper's line.
    const Case cases[] = {
        {"at the left post", Vector(-9, 0, 0), Vector(-8, 1.4, 0), 0, 1},
        {"at the right post", Vector(-9, 0, 0), Vector(-8, -1.4, 0), 0, -1},
        {"straight at the body", Vector(-9, 0, 0), Vector(-8, 0.05, 0), 0, 0},
        {"wide of the goal", Vector(-9, 0, 0), Vector(-8, 3, 0), 0, 0},
        {"slow", Vector(-9, 0, 0), Vector(-0.9, 0.2, 0), 0, 0},
        {"away from the goal", Vector(-9, 0, 0), Vector(8, 1, 0), 0, 0},
        {"too early: arriving in 1.5 s", Vector(-2, 0, 0), Vector(-8, 0.6, 0), 0, 0},
        {"already past", Vector(-14.3, 0.5, 0), Vector(-8, 1, 0), 0, 0},
        {"the keeper turned round: its left is the field's right", Vector(-9, 0, 0), Vector(-8, 1.4, 0), 180, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseBlock(self, c.body, c.ball, c.vel), c.side) << c.what;
}

TEST(TeamPlaces, BallMotionFromTheLatestSightings)
{
    wm = WorldModel();
    Vector p, v;
    EXPECT_FALSE(wm.RecentBallMotion(p, v, 0.2)) << "no sightings";
    // A ball rolling at (-6, 2) m/s seen every third cycle, with one old sighting that does not count.
    wm.m_dServerTime = 1.0;
    wm.NoteBallSighting(Vector(3, 3, 0));
    wm.m_dServerTime = 1.96; // within the span, but 9 m away: the ball was placed anew since
    wm.NoteBallSighting(Vector(0, 0, 0));
    for (int k = 0; k < 4; ++k) {
        wm.m_dServerTime = 2.0 + 0.06 * k;
        wm.NoteBallSighting(Vector(-9 - 0.36 * k, 0.12 * k, 0));
        wm.NoteBallSighting(Vector(50, 50, 0)); // the same cycle again: ignored
    }
    ASSERT_TRUE(wm.RecentBallMotion(p, v, 0.2));
    EXPECT_NEAR(v.Vx, -6, 1e-9);
    EXPECT_NEAR(v.Vy, 2, 1e-9);
    EXPECT_NEAR(p.Vx, -9 - 0.36 * 3, 1e-9);
    // Two sightings within the span are not enough.
    wm.m_dServerTime = 3.0;
    wm.NoteBallSighting(Vector(0, 0, 0));
    wm.m_dServerTime = 3.06;
    wm.NoteBallSighting(Vector(0, 0, 0));
    EXPECT_FALSE(wm.RecentBallMotion(p, v, 0.1));
}

class TeamPlayTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDecisionGlobals(); }
    // One decision step of number iUnum under the profile, standing and
    // ready, with the ball and itself seen where given.
    void Step(int iUnum, const char* sMode, Vector vSelf, Vector vBall, double dBody = 0)
    {
        wm.m_sTeamName = "PELK2013";
        wm.m_iUnum = iUnum;
        wm.m_bIsLeft = true;
        wm.m_sPlayMode = sMode;
        wm.m_sPrevPlayMode = sMode;
        wm.m_bMatchStyle = wm.m_bSteadyKick = true;
        wm.m_vSelfPos = vSelf;
        wm.m_dBodyAng = wm.m_dFaceAng = dBody;
        wm.m_vBallPos = vBall;
        wm.m_vMyGoalPos = Vector(-15, 0, 0);
        wm.m_vOppGoalPos = Vector(15, 0, 0);
        wm.m_bBallConfirmed = wm.m_bPoseConfirmed = true;
        wm.m_dServerTime = 10;
        decision.m_FreeMan_DO.bBeamOver = true;
        ACT.ClearControl();
        testing::internal::CaptureStdout();
        decision.Do();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(TeamPlayTest, EachSetPlaysFirstStep)
{
    struct Case {
        const char* what;
        const char* mode;
        int unum;
        Vector self, ball;
        int fasterMate;     // a teammate that reported a shorter time, or 0
        MOTION_STATE state; // the first step
        double minBallDist; // the walk's target this far from the ball at least (0: not checked)
    };
    const Case cases[] = {
        {"own kick-in: the attacker walks to the ball", "KickIn_Left", 2, Vector(-3, 8, 0), Vector(0, 10, 0), 0,
         WALK_PERIOD, 0},
        {"own kick-in, a faster mate: support", "KickIn_Left", 2, Vector(5, 0, 0), Vector(0, 10, 0), 9, WALK_PERIOD,
         1.0},
        {"own kick-off", "KickOff_Left", 2, Vector(-2, -1, 0), Vector(0, 0, 0), 0, WALK_PERIOD, 0},
        {"own corner", "corner_kick_left", 9, Vector(10, 5, 0), Vector(15, 10, 0), 0, WALK_PERIOD, 0},
        {"own free kick", "free_kick_left", 2, Vector(0, -2, 0), Vector(3, 0, 0), 0, WALK_PERIOD, 0},
        {"their kick-in: away from the ball", "KickIn_Right", 2, Vector(0.5, 9.5, 0), Vector(0, 10, 0), 0,
         WALK_PERIOD, kSetPlayDistance},
        {"their free kick", "free_kick_right", 2, Vector(-0.4, 0, 0), Vector(0, 0, 0), 0, WALK_PERIOD,
         kSetPlayDistance},
        {"their goal kick", "goal_kick_right", 2, Vector(13, 0, 0), Vector(13.5, 0, 0), 0, WALK_PERIOD,
         kSetPlayDistance},
        {"their kick-off: out of their half", "KickOff_Right", 2, Vector(1.5, 1, 0), Vector(0, 0, 0), 0,
         WALK_PERIOD, kSetPlayDistance},
        {"their kick-in, supporting near its place: turns to the ball where it stands", "KickIn_Right", 2,
         Vector(3.5, 8, 0), Vector(5, 10, 0), 9, ACTION_READY, 0},
        {"own goal kick: the keeper clears", "goal_kick_left", kProfileKeeperUnum, Vector(-14, 0, 0),
         Vector(-13.5, 0.5, 0), 0, WALK_PERIOD, 0},
        {"own goal kick, the keeper on the ball: it lines up where it stands", "goal_kick_left",
         kProfileKeeperUnum, Vector(-14, 0.1, 0), Vector(-14, 0, 0), 0, MICRO_PERIOD, 0},
        {"own goal kick, the ball seen behind the keeper's clearing line: it still takes it", "goal_kick_left",
         kProfileKeeperUnum, Vector(-13, 1, 0), Vector(-14.4, 0.2, 0), 0, WALK_PERIOD, 0},
        {"own kick-in at the ball in midfield: the walk, no line-up where it stands", "KickIn_Left", 2,
         Vector(0.1, 9.9, 0), Vector(0, 10, 0), 0, WALK_PERIOD, 0},
        {"play on, ball far: the keeper guards", "PlayOn", kProfileKeeperUnum, Vector(-13, 1, 0), Vector(0, 0, 0), 0,
         MICRO_WALK_PERIOD, 0},
        {"their free kick in the keeper's area: it guards, not clears", "free_kick_right", kProfileKeeperUnum,
         Vector(-14, 0, 0), Vector(-13.5, 1.2, 0), 0, MICRO_WALK_PERIOD, 0},
        {"a ball at the goal mouth: the keeper stands in its way", "PlayOn", kProfileKeeperUnum, Vector(-14, 0.5, 0),
         Vector(-14.5, 0.3, 0), 0, ACTION_READY, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        decision.Motion_State = ACTION_READY;
        if (c.fasterMate) {
            decision.m_TeamPlay.mates[c.fasterMate - 1] = Mate(0.5, true, 10, Vector(-1, 9, 0));
        }
        Step(c.unum, c.mode, c.self, c.ball);
        EXPECT_EQ(decision.Motion_State, c.state) << c.what;
        if (c.minBallDist > 0) {
            const Vector t = decision.Match_PlaceTarget();
            EXPECT_GE(Dist(t, c.ball), c.minBallDist - 1e-9) << c.what;
            if (std::string(c.mode) == "KickOff_Right") {
                EXPECT_LT(t.Vx, 0) << c.what;
            }
        }
    }
    // Outside set plays and play-on (after a goal, the end) nothing moves.
    SetUp();
    decision.Motion_State = ACTION_READY;
    Step(2, "GameOver", Vector(-1, 0, 0), Vector(0, 0, 0), true);
    EXPECT_EQ(decision.Motion_State, ACTION_READY);
}

TEST_F(TeamPlayTest, KeeperKicksItsGoalKickStraightUpTheField)
{
    decision.Motion_State = ACTION_READY;
    Step(kProfileKeeperUnum, "goal_kick_left", Vector(-14, 0.1, 0), Vector(-14, 0.3, 0));
    const Vector aim = decision.AttackTarget();
    EXPECT_NEAR(aim.Vx, -10, 1e-12);
    EXPECT_NEAR(aim.Vy, 0.3, 1e-12);
    // In play it clears to the side of the ball.
    Step(kProfileKeeperUnum, "PlayOn", Vector(-14, 0.1, 0), Vector(-13, 0.3, 0));
    EXPECT_GT(decision.AttackTarget().Vy, 3);
}

TEST_F(TeamPlayTest, AfterAGoalAKickUnderWayEndsBeforeTheBeam)
{
    for (bool bKicking : {true, false}) {
        SetUp();
        decision.Motion_State = MICRO_PERIOD;
        wm.m_bIsKicking = bKicking;
        Step(5, "Goal_Left", Vector(12, 0, 0), Vector(15.2, 0, 0));
        bool bBeamed = false;
        for (int i = 0; i < 20 && !bBeamed; i++) {
            wm.m_bIsKicking = bKicking; // the kick's table plays on
            wm.m_dServerTime += 0.02;
            ACT.ClearControl();
            testing::internal::CaptureStdout();
            decision.Do();
            testing::internal::GetCapturedStdout();
            bBeamed = decision.m_TeamPlay.bGoalBeamOver;
        }
        EXPECT_EQ(bBeamed, !bKicking) << "kicking " << bKicking;
    }
}

TEST_F(TeamPlayTest, KickOffTakerStandsAtTheBallForTheTeamsOwnKickOff)
{
    struct Case {
        const char* what;
        const char* mode;
        int unum;
        bool bLeft;
        double gameTime;
        bool bTakerHeard;  // number 5 heard lately
        double listening;  // seconds the player has heard the team for
        Vector start;
    };
    const Vector ball(-0.45, 0, 0);
    const Case cases[] = {
        {"number 5, left, first half: its kick-off", "BeforeKickOff", 5, true, 0, false, 10, ball},
        {"number 5, right, first half: theirs", "BeforeKickOff", 5, false, 0, false, 10, Vector(-3, 0, 0)},
        {"number 5, right, second half: its kick-off", "BeforeKickOff", 5, false, 300, false, 10, ball},
        {"number 5, left, second half: theirs", "BeforeKickOff", 5, true, 300, false, 10, Vector(-3, 0, 0)},
        {"after a goal against: its kick-off", "Goal_Right", 5, true, 100, false, 10, ball},
        {"after its own goal: theirs", "Goal_Left", 5, true, 100, false, 10, Vector(-3, 0, 0)},
        {"number 2 with number 5 in the team", "BeforeKickOff", 2, true, 0, true, 10, Vector(-2, -1, 0)},
        {"number 2, no number 5 heard: it stands in", "BeforeKickOff", 2, true, 0, false, 10, ball},
        {"number 2, not yet listened long enough", "BeforeKickOff", 2, true, 0, false, 1, Vector(-2, -1, 0)},
        {"number 9 never takes it", "BeforeKickOff", 9, true, 0, false, 10, Vector(-4, 1.5, 0)},
    };
    for (const Case& c : cases) {
        SetUp();
        wm.m_iUnum = c.unum;
        wm.m_bIsLeft = c.bLeft;
        wm.m_sPlayMode = c.mode;
        wm.m_bMatchStyle = true;
        wm.m_dGameTime = c.gameTime;
        wm.m_dServerTime = 20;
        decision.m_TeamPlay.dListeningSince = 20 - c.listening;
        if (c.bTakerHeard)
            decision.m_TeamPlay.mates[4] = Mate(3, false, 19.5);
        const Vector p = decision.Match_StartPoint();
        EXPECT_NEAR(p.Vx, c.start.Vx, 1e-12) << c.what;
        EXPECT_NEAR(p.Vy, c.start.Vy, 1e-12) << c.what;
    }
    // Beamed to its place, the stand-in is beamed again once number 5 turns
    // out to be missing; with number 5 heard it stays.
    for (bool bTakerHeard : {false, true}) {
        SetUp();
        decision.m_FreeMan_DO.bBeamOver = true;
        decision.m_TeamPlay.vBeamed = Vector(-2, -1, 0);
        decision.m_TeamPlay.dListeningSince = 5;
        if (bTakerHeard)
            decision.m_TeamPlay.mates[4] = Mate(3, false, 9.8);
        Step(2, "BeforeKickOff", Vector(-2, -1, 0), Vector(0, 0, 0), true);
        EXPECT_EQ(decision.m_FreeMan_DO.bBeamOver, bTakerHeard);
        EXPECT_NEAR(decision.m_TeamPlay.vBeamed.Vx, bTakerHeard ? -2 : -0.45, 1e-12);
    }
}

TEST_F(TeamPlayTest, KeeperDivesForAShotAndNotForAPass)
{
    for (bool bShot : {true, false}) {
        SetUp();
        decision.Motion_State = MICRO_WALK_PERIOD;
        // A ball from (-9, 0) at 8 m/s toward the left post (or across the field), seen every third cycle.
        const Vector vel = bShot ? Vector(-8, 1.4, 0) : Vector(0, 6, 0);
        for (int k = 0; k < 4; ++k) {
            wm.m_dServerTime = 10 - 0.06 * (3 - k);
            wm.NoteBallSighting(Vector(-9, 0, 0) + vel * (0.06 * k));
        }
        Step(kProfileKeeperUnum, "PlayOn", Vector(-14, 0, 0), Vector(-9, 0, 0));
        EXPECT_EQ(decision.Motion_State == CATCH_PERIOD, bShot);
        if (bShot) {
            EXPECT_EQ(decision.m_TeamPlay.iBlock, 1) << "its left";
        }
    }
}

TEST_F(TeamPlayTest, HeardReportsMakeTheRole)
{
    // A teammate's message as the server delivers it; it names number 9
    // as the attacker at a shorter time.
    MateReport nine;
    nine.dCost = 0.6;
    nine.bAttacking = true;
    nine.vPos = Vector(1, 1, 0);
    const std::string said = TeamPlaySayText(9, nine);
    SenseParse.Parse("(time (now 10.00))(GS (t 5.00) (pm PlayOn))(hear PELK2013 5.00 -14.04 " + said +
                     ")(hear Other 5.00 20.00 " + TeamPlaySayText(3, nine) + ")");
    Step(2, "PlayOn", Vector(-3, 0, 0), Vector(0, 0, 0), true);
    EXPECT_TRUE(decision.m_TeamPlay.mates[8].bValid);
    EXPECT_FALSE(decision.m_TeamPlay.mates[2].bValid) << "the other team's message";
    EXPECT_EQ(decision.m_TeamPlay.role, TeamRole::Support);
    // Without it the same robot attacks.
    SetUp();
    Step(2, "PlayOn", Vector(-3, 0, 0), Vector(0, 0, 0), true);
    EXPECT_EQ(decision.m_TeamPlay.role, TeamRole::Attack);
}

} // namespace
