// Decision layer: picks the role by uniform number and runs the field
// player's or the goalkeeper's behaviour once per cycle.
#ifndef DECISION_H
#define DECISION_H

#include <string>

#include "geometry.h"
#include "teamplay.h"

// What the role is doing across cycles.
enum MOTION_STATE {
    ACTION_READY = 0,
    SQUAT_PERIOD = 1,
    WALK_PERIOD = 2,
    MICRO_PERIOD = 3,
    MICRO_FREEKICK_PERIOD = 4,
    CLIMB_PERIOD = 5,
    CATCH_PERIOD = 6,
    MICRO_WALK_PERIOD = 7,
    STOP_MICRO_WALK_PERIOD = 8,
    STOP_WALK_PERIOD = 9,
    STOP_MICRO_FREEKICK_PREIOD = 10,
    STOP_MICRO_PERIOD = 11,
    UNKNOWN_PERIOD = 12
};

enum SITUATION_FREEMAN {
    ATTACK = 0,
    ASSIST_ATTACK = 1,
    DEFEND = 2,
    ASSIST_DEFEND = 3,
    URGENCY_DEFEND = 4,
    UNKNOWN_SITUATION = 5
};

enum SITUATION_GOALIE {
    DEFEND_GOALIE = 0,
    CATCH_GOALIE = 1,
    RESCUE_GOALIE = 2,
    GOAL_KICK = 3,
    UNKNOWN_SITUATION_GOALIE = 4
};

class Decision {
public:
    Decision();

    bool bHaveIntro;                     // the introduction line has been printed
    bool bActionFinish;                  // result of the skill or motion run in this cycle
    SITUATION_FREEMAN Freeman_Situation; // field player's current situation
    SITUATION_GOALIE Goalie_Situation;   // goalkeeper's current situation
    MOTION_STATE Motion_State;           // what the role is doing
    Vector Attack_Point;                 // field player's walking target when attacking
    Vector Assist_Attack_Point;
    Vector Defend_Point;                 // goalkeeper's guard point
    Vector Catch_Point;
    Vector Rescue_Point;
    Vector Assist_Defend_Point;
    Vector Urgency_Defend_Point;

    // Persistent state of FreeMan_DO: the start-point beam series is done
    // (never reset, so only the first before-kick-off phase beams).
    struct FreeManDoState {
        bool bBeamOver = false;
    } m_FreeMan_DO;

    // Persistent state of the field player's search for a lost ball: a
    // turning step is under way.
    struct BallSearchState {
        bool bTurning = false;
    } m_BallSearch;

    // Persistent state of Goalie_Do: the start-point beam series is done.
    struct GoalieDoState {
        bool bBeamOver = false;
    } m_Goalie_Do;

    // One decision step; the agent cycle ignores the result.
    bool Do();
    // Whether the field player speaks in this cycle (never in this system).
    bool ShallISaySomething();

    // Field player.
    bool FreeMan_DO();
    void EstimateSituationUpdate_FreeMan();
    void FreeMan_Attack();
    Vector EstimateAttackPoint();
    // The point the field player attacks (walking target and kick aim): the
    // fixed point (6, 0, 0), or under the play profile a point in the goal.
    Vector AttackTarget();
    bool SearchBall();
    void Freeman_Say();

    // The play profile (src/attack.cpp).
    // Its search for a lost ball: the head pans, then the body turns.
    struct MatchSearchState {
        int iPhase = 0; // 0: none, 1: the head pans, 2: the body turns
        int iDir = 1;   // pan direction: 1 to the left, -1 to the right
        double dYaw = 0; // the pan's head yaw target (degrees)
        int iTurns = 0; // turning steps made in phase 2
    } m_MatchSearch;
    bool Match_SearchBall();
    // The head's look round for landmarks when none have fixed the pose for
    // a while: a pan to one side, to the other and back, ended by a fix.
    struct LookRoundState {
        bool bOn = false;
        int iDir = 1;
        double dYaw = 0;
    } m_LookRound;
    double Match_LookRoundYaw();
    // The attack's walk goes round the ball (its target is a point beside it).
    bool m_bAttackDetour = false;
    bool m_bLineUpInPlace = false; // the line-up began at the ball, without a walk
    // Late in an own set play the taker walks through the ball instead of
    // lining up; the walk's direction is kept from its start.
    struct PushBallState {
        bool bOn = false;
        Vector vDir;
    } m_PushBall;
    bool Match_PushBall();
    // Holds the head tilted down (after this cycle's motion has set its joints).
    void Match_Head();

    // Team play under the play profile (src/teamplay.cpp, src/keeper.cpp).
    struct TeamPlayState {
        MateReport mates[11];      // what each teammate last said, index unum - 1
        double dStamp[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // its hear time ...
        std::string sLastText[11];                                          // ... and text
        long iLastSayCycle = -1;
        double dMyCost = 99;       // own time to the ball (s)
        TeamRole role = TeamRole::Attack;
        bool bTurning = false;     // turning to face the ball at its place
        bool bGoalBeamOver = false; // the start-point beam after a goal is done
        bool bReBeam = false;       // getting up before the kick-off, to beam again
        Vector vBeamed;             // the start point of the last beam before the kick-off
        double dListeningSince = -1; // server time the team messages were first heard for
        int iBlock = 0;             // the keeper's dive: 1 to its left, -1 to its right
    } m_TeamPlay;
    // Hears the teammates' messages, and says its own in its turn.
    void Match_HearAndSay();
    // This cycle's role.
    void Match_ChooseRole();
    // Where a player that does not attack stands, and its walk there.
    Vector Match_PlaceTarget();
    void Match_TakePlace();
    // The keeper's guard and its moves to it.
    void Match_Guard();
    // The keeper dives for a shot at its goal (true when the dive begins).
    bool Match_KeeperBlock();
    // The situation of this cycle's role: ATTACK (the ball), URGENCY_DEFEND
    // (the keeper's guard), or a place (ASSIST_ATTACK support, DEFEND
    // defence, ASSIST_DEFEND the attacker's at the opponent's set plays).
    SITUATION_FREEMAN Match_Situation();
    static bool IsPlaceSituation(SITUATION_FREEMAN s) { return s == ASSIST_ATTACK || s == DEFEND || s == ASSIST_DEFEND; }
    // Start points under the profile, and the beam back to them after a goal
    // (true while the goal's pause lasts).
    Vector Match_StartPoint();
    // The team kicks off next: after a goal against it, and at the start of the half it begins.
    bool Match_OwnKickOffNext();
    // This player takes the team's kick-offs: number 5, or number 2 once number 5 has not been
    // heard for a while before the kick-off.
    bool Match_TakesKickOff();
    bool Match_BeamAfterGoal();
    // Before the kick-off a robot that fell after its beam (robots joining
    // in sync mode throw those already there) gets up and beams again; true
    // while it does.
    bool Match_GetUpBeforeKickOff();

    // Goalkeeper.
    bool Goalie_Do();
    void EstimateSituationUpdate_Goalie();
    void Goalie_Defend();
    Vector EstimateDefindPoint_G();
};

// The play profile's kick aim for a ball at vBall: a point of the goal mouth
// of the goal whose centre is vOppGoal, at the ball's side, never behind the ball.
Vector GoalAimPoint(const Vector& vBall, const Vector& vOppGoal);
// The aim of an own kick-in or corner for a ball at vBall (on a side line or
// the opponent's goal line): into the field; z is -1 for a ball on neither.
Vector SetPlayAimPoint(const Vector& vBall);
// The walk's target on the way to vBehind (the point behind the ball for the
// kick): vBehind itself when the straight way from vSelf passes clear of the
// ball, else a point beside the ball, on vSelf's side. bDetour holds whether
// the last call gave the point beside the ball: a detour ends only when the
// way passes wider of the ball than it took to start one, so that the target
// does not flicker.
Vector RoundTheBallPoint(const Vector& vSelf, const Vector& vBall, const Vector& vBehind, bool& bDetour);

extern Decision decision;

#endif
