// The play profile's goalkeeper (number 1) and its start points: the keeper
// guards a point on the line from its goal to the ball and clears a ball in
// its penalty area to the side; after a goal the team beams back to its
// start points.
#include <cmath>

#include "acthandle.h"
#include "decision.h"
#include "skill.h"
#include "teamplay.h"
#include "worldmodel.h"

namespace {

// The keeper moves when its guard point is farther than this (m), or it
// faces more than kGuardFace degrees off the field's length.
const double kGuardSlack = 0.25;
const double kGuardFace = 20;
// The keeper clears a ball in its area only from this x on.
const double kClearFromX = -14.2;
// The ball's motion is taken from its sightings of this many seconds.
const double kBallMotionSpan = 0.25;
// The kick-off: its taker (number 5, or number 2 when 5 has not been heard
// for kStandInWait seconds) stands kKickOffBehind
// behind the ball. The referee's halves last kHalfTime seconds.
const int kKickOffTaker = 5;
const int kKickOffStandIn = 2;
const double kStandInWait = 2 * kReportLifetime;
const double kKickOffBehind = 0.45;
const double kHalfTime = 300;

} // namespace

SITUATION_FREEMAN Decision::Match_Situation()
{
    const bool bOppSetPlay = wm.IsOppSetPlay();
    if (wm.GetUnum() == kProfileKeeperUnum) {
        // Not a ball at the goal line: walking round it to clear it pushes it in.
        // The own goal kick is the keeper's, wherever the ball seems to lie.
        const bool bClear = InOwnPenaltyArea(wm.m_vBallPos) && wm.m_vBallPos.Vx > kClearFromX &&
                            !wm.IsBallLost() && !bOppSetPlay;
        return bClear || wm.IsGoalKickUs() ? ATTACK : URGENCY_DEFEND;
    }
    switch (m_TeamPlay.role) {
    case TeamRole::Attack: return bOppSetPlay ? ASSIST_DEFEND : ATTACK;
    case TeamRole::Support:
    case TeamRole::Formation: return ASSIST_ATTACK;
    case TeamRole::Defend: return DEFEND;
    }
    return ATTACK;
}

void Decision::Match_Guard()
{
    const Vector vGuard = KeeperGuardPoint(wm.m_vBallPos, kKeeperOut);
    if (Motion_State == ACTION_READY) {
        if (SearchBall())
            return;
        if (wm.GetDistInXY(wm.m_vSelfPos, vGuard) < kGuardSlack && std::fabs(wm.m_dBodyAng) < kGuardFace)
            return;
        // A ball at the goal mouth: the keeper stands in its way rather than step into it.
        if (wm.GetDistInXY(wm.m_vBallPos, wm.m_vMyGoalPos) < kKeeperOut + 0.3)
            return;
        skill.ClearAll();
        ACT.ClearAll();
        Motion_State = MICRO_WALK_PERIOD;
    }
    if (Motion_State == MICRO_WALK_PERIOD && skill.MicroAdjustForGoalKeeper(vGuard, false, false)) {
        skill.ClearAll();
        ACT.ClearAll();
        Motion_State = ACTION_READY;
    }
}

bool Decision::Match_KeeperBlock()
{
    if (wm.GetUnum() != kProfileKeeperUnum || !wm.IsPlayOn())
        return false;
    // Its own kick goes on (broken off on one leg it ends on the ground).
    if (Motion_State == MICRO_PERIOD && wm.m_bIsKicking)
        return false;
    Vector vBall, vVel;
    if (!wm.RecentBallMotion(vBall, vVel, kBallMotionSpan))
        return false;
    const int iSide = ChooseBlock(wm.m_vSelfPos, wm.m_dBodyAng, vBall, vVel);
    if (iSide == 0)
        return false;
    m_TeamPlay.iBlock = iSide;
    skill.ClearAll();
    ACT.ClearAll();
    Motion_State = CATCH_PERIOD;
    ACT.Dive(iSide > 0);
    return true;
}

bool Decision::Match_OwnKickOffNext()
{
    if (wm.IsGoal())
        return wm.IsGoalOpp();
    // Without a coin toss the left team kicks off the first half, the right team the second.
    const bool bSecondHalf = wm.m_dGameTime >= kHalfTime - 1;
    return wm.m_bIsLeft != bSecondHalf;
}

bool Decision::Match_TakesKickOff()
{
    if (wm.GetUnum() == kKickOffTaker)
        return true;
    if (wm.GetUnum() != kKickOffStandIn)
        return false;
    const TeamPlayState& t = m_TeamPlay;
    const double dNow = wm.GetServerTime();
    const MateReport& r = t.mates[kKickOffTaker - 1];
    const bool bTakerHeard = r.bValid && dNow - r.dHeard <= kReportLifetime;
    return !bTakerHeard && t.dListeningSince >= 0 && dNow - t.dListeningSince > kStandInWait;
}

Vector Decision::Match_StartPoint()
{
    // The kick-off taker stands right behind the ball, facing it: its kick
    // follows at once (from its start point it first walked 2.2 to 2.6 m).
    if (Match_OwnKickOffNext() && Match_TakesKickOff())
        return Vector(-kKickOffBehind, 0, 0);
    switch (wm.GetUnum()) {
    case kProfileKeeperUnum: return Vector(-14, 0, 0);
    case 2: return Vector(-2, -1, 0);
    case 3: return Vector(-2.5, 1, 0);
    case 4: return Vector(-6, -2, 0);
    case 5: return Vector(-3, 0, 0);
    case 6: return Vector(-6, 2, 0);
    case 7: return Vector(-3, -2.5, 0);
    case 8: return Vector(-9, 0, 0);
    case 9: return Vector(-4, 1.5, 0);
    case 10: return Vector(-2, 3, 0);
    case 11: return Vector(-2, -3, 0);
    default: return Vector(-2, 0, 0);
    }
}

bool Decision::Match_BeamAfterGoal()
{
    TeamPlayState& t = m_TeamPlay;
    if (!wm.IsGoal()) {
        t.bGoalBeamOver = false;
        return false;
    }
    // A kick under way is played to its end first: the goal comes while the
    // kicker is still on one leg, and beamed so it falls (23 of 103 falls in
    // 100 games of number 5 alone).
    if (!t.bGoalBeamOver && wm.m_bIsKicking && Motion_State == MICRO_PERIOD) {
        FreeMan_Attack();
        return true;
    }
    if (!t.bGoalBeamOver && ACT.BeamAfterDelay(Match_StartPoint(), 10, 5, false)) {
        t.bGoalBeamOver = true;
        skill.ClearAll();
        ACT.ClearAll();
        m_MatchSearch = MatchSearchState();
        Motion_State = wm.m_FallState != FALL_NONE ? CLIMB_PERIOD : SQUAT_PERIOD;
    }
    return true;
}

bool Decision::Match_GetUpBeforeKickOff()
{
    TeamPlayState& t = m_TeamPlay;
    if (wm.m_FallState != FALL_NONE || Motion_State == CLIMB_PERIOD) {
        t.bReBeam = true;
        Motion_State = skill.ClimbOnGround(false) ? SQUAT_PERIOD : CLIMB_PERIOD;
        return true;
    }
    if (!t.bReBeam)
        return false;
    if (Motion_State == SQUAT_PERIOD && !ACT.Squat())
        return true;
    Motion_State = ACTION_READY;
    t.bReBeam = false;
    m_FreeMan_DO.bBeamOver = false;
    return false;
}
