// Goalkeeper: start-point beam before kick-off, stands still during its own
// goal kick, otherwise gets up after falls and keeps placing itself on a guard
// point between its goal and the ball.
#include "decision.h"

#include "acthandle.h"
#include "skill.h"
#include "worldmodel.h"

// Runs one step of the keeper per call and returns true on every path. Motion_State carries the
// action from call to call: each branch repeats its motion until that reports its end, then sets
// the next state. Getting up leads through the squat to ACTION_READY, and only when no such motion
// is pending is the guard point worked out.
bool Decision::Goalie_Do()
{
    if (wm.IsBeforeKickOff()) {
        // BeamAfterDelay waits 10 * 0.01 = 0.1 on the server clock, then sends one beam per call
        // and returns true with the fifth; the flag then stops further beams.
        if (!m_Goalie_Do.bBeamOver)
            m_Goalie_Do.bBeamOver = ACT.BeamAfterDelay(Vector(-11.7, 0, 0), 10, 5, false);
        return true;
    }

    if (wm.IsGoalKickUs())
        return true;

    bool bFallen = (wm.m_FallState != FALL_NONE);

    // A fall during CATCH_PERIOD does not cut the catch short. The second half keeps a climb going
    // once the robot no longer counts as fallen, until ClimbOnGround reports its end.
    if ((bFallen && Motion_State != CATCH_PERIOD) || (!bFallen && Motion_State == CLIMB_PERIOD)) {
        bActionFinish = skill.ClimbOnGround(false);
        if (bActionFinish) {
            Motion_State = SQUAT_PERIOD;
            bActionFinish = false;
        } else {
            Motion_State = CLIMB_PERIOD;
        }
    } else if (Motion_State == SQUAT_PERIOD) {
        bActionFinish = ACT.Squat();
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else if (Motion_State == STOP_WALK_PERIOD) {
        bActionFinish = skill.WalkForwardStop(false);
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else if (Motion_State == STOP_MICRO_PERIOD) {
        bActionFinish = skill.MicroAdjustForShoot(Vector(0, 0, 0), true, false);
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else if (Motion_State == STOP_MICRO_FREEKICK_PREIOD) {
        bActionFinish = skill.MicroAdjustForFreeKick(Vector(0, 0, 0), true, false);
        if (bActionFinish) {
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    } else if (Motion_State == CATCH_PERIOD) {
        bActionFinish = ACT.Catch(Vector(0, 0, 0));
        if (bActionFinish) {
            Motion_State = CLIMB_PERIOD;
            bActionFinish = false;
        }
    } else {
        EstimateSituationUpdate_Goalie();
        Goalie_Defend();
    }
    return true;
}

// DEFEND_GOALIE is the only situation chosen, so the switch runs only while the stored one
// differs. Goalie_Defend, called right after, does nothing in a stop state.
void Decision::EstimateSituationUpdate_Goalie()
{
    SITUATION_GOALIE newSituation = DEFEND_GOALIE;
    if (newSituation != Goalie_Situation) {
        // Break off whatever runs before switching.
        switch (Motion_State) {
        case WALK_PERIOD: Motion_State = STOP_WALK_PERIOD; break;
        case MICRO_PERIOD: Motion_State = STOP_MICRO_PERIOD; break;
        case MICRO_FREEKICK_PERIOD: Motion_State = STOP_MICRO_FREEKICK_PREIOD; break;
        case MICRO_WALK_PERIOD: Motion_State = STOP_MICRO_WALK_PERIOD; break;
        default: Motion_State = ACTION_READY; break;
        }
    }
    Goalie_Situation = newSituation;
}

void Decision::Goalie_Defend()
{
    if (Motion_State == ACTION_READY) {
        Defend_Point = EstimateDefindPoint_G();
        // PlayMotion sets the timer only when it is not running, so a timer left over would start
        // the next motion partway through.
        skill.ClearAll();
        ACT.ClearAll();
        Motion_State = MICRO_WALK_PERIOD;
        bActionFinish = true;
    }

    if (Motion_State == MICRO_WALK_PERIOD) {
        // Worked out anew on each call, so the target follows the ball during the walk.
        Defend_Point = EstimateDefindPoint_G();
        bActionFinish = skill.MicroAdjustForGoalKeeper(Defend_Point, false, false);
        if (bActionFinish) {
            skill.ClearAll();
            ACT.ClearAll();
            Motion_State = ACTION_READY;
            bActionFinish = false;
        }
    }
}

Vector Decision::EstimateDefindPoint_G()
{
    Vector vBall = wm.m_vBallPos;
    Vector vSelf = wm.m_vSelfPos;
    Vector vGoal = wm.GetMyGoalPos();

    // The shot line from the own goal toward the ball, and its point nearest to the robot.
    Line shotLine = geometry.MakeLineWithTwoVec(vGoal, vBall);
    Vector vFoot = geometry.GetFootPointToLine(vSelf, shotLine);

    // The strip is half open: a foot at x = -5.7 or -6 can be taken, one at -5.5 or -6.2 cannot.
    if (vFoot.Vx >= -6 && vFoot.Vx < -5.5 && !wm.IsBallInOurFA())
        return vFoot;

    Line guardLine = geometry.MakeLineWithTwoVec(vGoal, Vector(-6, -2, 0));
    return geometry.GetIntersectionPoint(guardLine, shotLine);
}
