// Field player: start-point beam before kick-off; in play, get up after a
// fall, otherwise the attack cycle: walk behind the ball, line up, shoot at
// the attack target, squat, start again.
#include "decision.h"

#include <iostream>

#include "acthandle.h"
#include "robot.h"
#include "skill.h"
#include "teamplay.h"
#include "worldmodel.h"

using namespace std;

namespace {

// Start point of a field player by uniform number. Numbers 10 and 11 have points of their own:
// robots beamed onto one point (8's) push each other away and fall before the kick-off.
Vector StartPointOf(int iUnum)
{
    switch (iUnum) {
    case 1: return Vector(-2, 1, 0);
    case 2: return Vector(-2, -1, 0);
    case 3: return Vector(-2.5, 0.5, 0);
    case 4: return Vector(-2.5, -0.5, 0);
    case 5: return Vector(-3, 0, 0);
    case 6: return Vector(-3, 1.5, 0);
    case 7: return Vector(-3, -1.5, 0);
    case 8: return Vector(-2, 0, 0);
    case 10: return Vector(-2, 2, 0);
    case 11: return Vector(-2, -2, 0);
    default: return Vector(-2, 0, 0);
    }
}

// How far behind the ball the play profile's walk ends (m), and the x below
// which a field player's walk goes round a ball in its way.
const double kMatchShootDistance = 0.35;
const double kDetourBelowX = -5;
// Closer to the ball than this (m), a robot whose way to the kick point
// passes the ball lines up from where it stands.
const double kLineUpNearBall = 0.45;
// Under the profile a line-up in play on or in an own set play goes on while the ball
// lies this close (m), however far the pose estimate says the robot is from where its
// walk ended.
const double kLineUpKeepBall = 0.65;
// Under the profile a line-up outside play-on whose ball lies farther than
// this (m) stops and walks again: the referee put the ball on its spot.
const double kLineUpBallGone = 1.0;

} // namespace

bool Decision::FreeMan_DO()
{
    if (wm.m_bMatchStyle) {
        Match_HearAndSay();
        Match_ChooseRole();
    }
    if (wm.IsBeforeKickOff()) {
        if (wm.m_bMatchStyle && m_FreeMan_DO.bBeamOver && Match_GetUpBeforeKickOff())
            return true;
        Vector vStart = wm.m_bMatchStyle ? Match_StartPoint() : StartPointOf(wm.GetUnum());
        if (wm.m_bMatchStyle) {
            // The profile's start point may change while the team waits (a
            // stand-in for the kick-off taker): the robot is beamed again.
            if (m_FreeMan_DO.bBeamOver && wm.GetDistInXY(vStart, m_TeamPlay.vBeamed) > 0.1)
                m_FreeMan_DO.bBeamOver = false;
            m_TeamPlay.vBeamed = vStart;
        }
        if (!m_FreeMan_DO.bBeamOver)
            m_FreeMan_DO.bBeamOver = ACT.BeamAfterDelay(vStart, 10, 5, false);
        return true;
    }
    // Under the play profile the team goes back to its start points after
    // a goal (a beam works then), ready for the kick-off.
    if (wm.m_bMatchStyle && Match_BeamAfterGoal())
        return true;

    // Outside play-on the behaviour stays where it is; under the play profile
    // a fallen robot still gets up and stands (the referee takes a robot that
    // lies for 15 s off the field), the team's own set plays are played as
    // play-on is, before the referee drops the ball, and at the opponent's
    // the team keeps the referee's distance.
    if (!wm.IsPlayOn()) {
        const bool bGettingUp =
            wm.m_FallState != FALL_NONE || Motion_State == CLIMB_PERIOD || Motion_State == SQUAT_PERIOD;
        if (!wm.m_bMatchStyle || !(bGettingUp || wm.IsOwnSetPlay() || wm.IsOppSetPlay()))
            return true;
    }

    // The profile keeper's dive ends on the ground: it gets up once the dive is over.
    if ((wm.m_FallState != FALL_NONE && Motion_State != CATCH_PERIOD) || Motion_State == CLIMB_PERIOD) {
        cout << "倒下 爬起" << "\n";
        bActionFinish = skill.ClimbOnGround(false);
        if (bActionFinish) {
            Motion_State = SQUAT_PERIOD;
            bActionFinish = false;
        } else {
            Motion_State = CLIMB_PERIOD;
        }
    } else if (Motion_State == SQUAT_PERIOD) {
        cout << "蹲下 " << "\n";
        bActionFinish = ACT.Squat();
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else if (Motion_State == STOP_WALK_PERIOD) {
        cout << "停止走路 " << "\n";
        bActionFinish = skill.WalkForwardStop(false);
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else if (Motion_State == CATCH_PERIOD) {
        if (ACT.Dive(m_TeamPlay.iBlock > 0)) {
            skill.ClearAll();
            ACT.ClearAll();
            // Down after the dive: it gets up; a dive that left it on its feet ends in the squat.
            Motion_State = wm.m_FallState != FALL_NONE ? CLIMB_PERIOD : SQUAT_PERIOD;
        }
    } else if (wm.m_bMatchStyle && Match_KeeperBlock()) {
        return true;
    } else if (Motion_State == STOP_MICRO_PERIOD) {
        cout << "停止微调" << "\n";
        bActionFinish = skill.MicroAdjustForShoot(Vector(0, 0, 0), true, false);
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else {
        EstimateSituationUpdate_FreeMan();
        if (Freeman_Situation == ATTACK)
            FreeMan_Attack();
        else if (Freeman_Situation == URGENCY_DEFEND)
            Match_Guard();
        else
            Match_TakePlace();
        if (ShallISaySomething())
            Freeman_Say();
    }
    if (wm.m_bMatchStyle)
        Match_Head();
    return true;
}

void Decision::EstimateSituationUpdate_FreeMan()
{
    SITUATION_FREEMAN newSituation = wm.m_bMatchStyle ? Match_Situation() : ATTACK;
    // Between places (support, defence, the referee's distance) the walk goes on to the new place.
    const bool bPlaceToPlace = IsPlaceSituation(newSituation) && IsPlaceSituation(Freeman_Situation);
    if (newSituation != Freeman_Situation && !bPlaceToPlace) {
        m_TeamPlay.bTurning = false;
        // Break off whatever runs before switching.
        if (Motion_State == WALK_PERIOD)
            Motion_State = STOP_WALK_PERIOD;
        else if (Motion_State == MICRO_PERIOD)
            Motion_State = STOP_MICRO_PERIOD;
        else
            Motion_State = ACTION_READY;
    }
    Freeman_Situation = newSituation;
}

Vector Decision::EstimateAttackPoint()
{
    if (!wm.m_bMatchStyle)
        return wm.GetShootPos(AttackTarget(), 0.2);
    // Under the play profile the walk ends farther behind the ball (its closing
    // steps carry the robot on, and at 0.2 m its feet hit the ball and it
    // falls). Near the own goal it goes round a ball that lies in its way:
    // walking through it pushes the ball toward the own goal (the keeper
    // walked a goal kick into its goal). Elsewhere it walks straight on:
    // going round cost a team of three goals and falls.
    const Vector vBehind = wm.GetShootPos(AttackTarget(), kMatchShootDistance);
    if (wm.m_vBallPos.Vx > kDetourBelowX && wm.GetUnum() != kProfileKeeperUnum) {
        m_bAttackDetour = false;
        return vBehind;
    }
    return RoundTheBallPoint(wm.m_vSelfPos, wm.m_vBallPos, vBehind, m_bAttackDetour);
}

// The ball, or the own pose, has not been confirmed by vision since the
// robot fell or play paused (either may have been moved): instead of walking
// on kept positions (and kicking at nothing, or walking off the field), the
// robot turns left on the spot, one turning step at a time and each to its
// end, until it sees the ball and two landmarks. The heading estimate is not
// used: with nothing in view it does not follow the turn, and a turn toward a
// heading then swings back and forth (a robot the referee had put on the
// sideline facing out of the field did so for a minute). True while the
// search goes on.
bool Decision::SearchBall()
{
    if (wm.m_bMatchStyle)
        return Match_SearchBall();
    if (!m_BallSearch.bTurning && !wm.IsBallLost() && !wm.IsPoseLost())
        return false;
    m_BallSearch.bTurning = !ACT.TurnLeft(1);
    return true;
}

void Decision::FreeMan_Attack()
{
    if (Motion_State == ACTION_READY && SearchBall())
        return;
    if (wm.m_bMatchStyle && Match_PushBall())
        return;
    // A walk under way when ball or pose became doubtful is stopped first.
    if (Motion_State == WALK_PERIOD && (wm.IsBallLost() || wm.IsPoseLost())) {
        Motion_State = STOP_WALK_PERIOD;
        return;
    }

    if (Motion_State == ACTION_READY) {
        cout << "ACTION_READY" << "\n";
        m_bLineUpInPlace = false;
        Attack_Point = EstimateAttackPoint();
        skill.ClearAll();
        ACT.ClearAll();
        Motion_State = WALK_PERIOD;
        bActionFinish = true;
        // Profile: a robot standing at the ball with the ball in its way (the
        // keeper on the goal-kick spot) lines up from where it stands. A walk
        // round a ball at its feet turns it about twice, and a fall on the
        // ball or a touch of it costs the set play.
        if (wm.m_bMatchStyle && m_bAttackDetour && wm.GetDistInXY(wm.m_vSelfPos, wm.m_vBallPos) < kLineUpNearBall) {
            m_bAttackDetour = false;
            m_bLineUpInPlace = true;
            Attack_Point = wm.m_vSelfPos;
            Motion_State = MICRO_PERIOD;
            bActionFinish = false;
            return;
        }
    }

    if (Motion_State == WALK_PERIOD) {
        Attack_Point = EstimateAttackPoint();
        cout << "WALK_PERIOD" << Attack_Point << "\n";
        bActionFinish = skill.WalkToForward(Attack_Point, false);
        if (bActionFinish) {
            skill.ClearAll();
            ACT.ClearAll();
            // At the point beside the ball the walk starts again, to the kick point.
            Motion_State = wm.m_bMatchStyle && m_bAttackDetour ? ACTION_READY : MICRO_PERIOD;
            bActionFinish = false;
        }
        return;
    }

    if (Motion_State == MICRO_PERIOD) {
        cout << "MICRO_PERIOD" << "\n";
        // Attack_Point is the approach point stored when the walk ended.
        double r = wm.GetDistInXY(wm.m_vSelfPos, Attack_Point);
        // With the steady kick a kick under way is played to its end: the
        // kick itself moves the position estimate (the torso leans and
        // turns), and a kick broken off on one leg ends on the ground.
        const bool bKickGoesOn = wm.m_bSteadyKick && wm.m_bIsKicking;
        // Lining up from the ball's place, the side step out and the step
        // back take the robot up to 0.4 m from where it stood.
        const double dDrift = m_bLineUpInPlace ? 0.6 : 0.3;
        // The ball's distance, measured from what the robot sees, stays true when the
        // pose estimate jumps or the line-up's own steps carry the robot past the drift
        // allowed. In an own set play at the goal line, facing out of the field, few
        // landmarks are in view and the estimate moved 0.4 m to and fro: a taker walked
        // and broke off its line-up until the referee dropped the ball. In play on, 66 of
        // 91 line-ups broken off had the ball within reach, most 0.3 to 0.35 m from where
        // the walk ended; each cost the stop, a new walk and a new line-up.
        const bool bBallAtFeet = wm.m_bMatchStyle && (wm.IsOwnSetPlay() || wm.IsPlayOn()) && !wm.IsBallLost() &&
                                 wm.GetDistInXY(wm.m_vSelfPos, wm.m_vBallPos) < kLineUpKeepBall;
        // A shot that went out left its taker lining up at the goal line for
        // 6 s, turned to the corner's aim, with the ball 3 m away on its spot.
        const bool bBallGone = wm.m_bMatchStyle && !wm.IsPlayOn() && !bKickGoesOn && !wm.IsBallLost() &&
                               wm.GetDistInXY(wm.m_vSelfPos, wm.m_vBallPos) > kLineUpBallGone;
        if ((r < dDrift || bKickGoesOn || bBallAtFeet) && !bBallGone) {
            bActionFinish = skill.MicroAdjustForShoot(AttackTarget(), false, false);
            if (bActionFinish) {
                m_bLineUpInPlace = false;
                Motion_State = SQUAT_PERIOD;
                skill.ClearAll();
                ACT.ClearAll();
                bActionFinish = false;
            }
        } else {
            // Drifted away from the approach point: stop and walk again.
            m_bLineUpInPlace = false;
            bActionFinish = skill.MicroAdjustForShoot(Vector(0, 0, 0), true, false);
            if (!bActionFinish) {
                Motion_State = STOP_MICRO_PERIOD;
            } else {
                Attack_Point = EstimateAttackPoint();
                skill.ClearAll();
                ACT.ClearAll();
                bActionFinish = skill.WalkToForward(Attack_Point, false);
                Motion_State = WALK_PERIOD;
            }
        }
    }
}

void Decision::Freeman_Say()
{
    wm.MySayInfo.SayToWho = 6;
    wm.MySayInfo.WhoAmI = wm.GetUnum();
    wm.MySayInfo.State = -1;
    wm.MySayInfo.CurrentTar = 0;
    wm.MySayInfo.SuggestMate1 = 1;
    robot.Say(wm.GenerateSayInfomation());
}
