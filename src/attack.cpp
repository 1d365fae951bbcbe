// The play profile's attack (--style=match): the field player's attack cycle
// aims at a point of the opponent's goal mouth instead of the fixed point of
// the standard attack; the head is held tilted down so that the ball stays
// in view at the feet through the line-up, and pans to find a lost ball.
#include "decision.h"

#include <algorithm>
#include <cmath>

#include "acthandle.h"
#include "skill.h"
#include "worldmodel.h"

namespace {

// The goal is 2.1 m wide; the aim stays 0.45 m inside each post, so that a
// kick off its line by the usual few degrees still goes in.
const double kAimHalfWidth = 0.6;
// Ahead of the goal line the aim point lies at least this far beyond the ball,
// so that the kick direction always points away from the own goal.
const double kMinAimAhead = 0.5;

// Head pitch (degrees, negative looks down) held under the profile: the ball
// at the feet (0.2 m ahead, 0.45 m below the camera) lies 66 degrees below
// level, beyond the 60-degree half cone of a level camera; tilted by 30
// degrees the camera sees it, and still sees landmarks up to 30 degrees above level.
const double kHeadPitch = -30;
const double kHeadGain = 0.05;

// The search for a lost ball (or pose): the head pans to kSweepYaw on each
// side at kSweepStep degrees a cycle (the camera's 60-degree half cone then
// covers all but 40 degrees behind), then the body turns kSearchTurns small
// steps, and the head pans again.
const double kSweepYaw = 100;
const double kSweepStep = 2;
const double kYawGain = 0.2;
const int kSearchTurns = 6;

// The look round for landmarks: it starts when no two landmarks have fixed
// the pose for kLookRoundAfter seconds (walking along a goal line, facing
// out, a robot sees none, and its kept pose stays where it was while it
// walks on), and pans at kLookRoundStep degrees a cycle.
const double kLookRoundAfter = 1.0;
const double kLookRoundStep = 4;

// Late in an own kick-in, corner or free kick (the referee drops the ball
// 15 s after the mode begins), a taker within kPushReach of the ball and
// behind it (the aim at most kPushAngle off the line from it through the
// ball) walks through the ball: the touch puts it in play. Corner takers
// stood at the ball and lined up for 6 s and more as the drop came.
const double kPushAfter = 10.5;
const double kPushReach = 1.5;
const double kPushAngle = 60;
const double kPushBeyond = 0.5;
// In the opponent's half a taker off that line walks through the ball all the same
// if the ball, kPushCarry on, stays on the field (inside kPushInY and kPushInX):
// at the goal line, facing along it or out, the taker sees one landmark or none,
// its pose wanders, and it circled a corner ball until the referee dropped it.
const double kPushCarry = 1.0;
const double kPushInX = 14.5;
const double kPushInY = 9.5;

// Own kick-ins and corners: a ball on a side line (|y| beyond kSideSetPlayY)
// is kicked into the field, ahead and toward the middle; a ball on the goal
// line (x beyond kCornerSetPlayX) along it toward the goal mouth, 7 degrees
// into the field (aimed at the goal from there, the usual few degrees off
// send it out again). The kick point then lies on the field, on the side of
// the ball away from the goal.
const double kSideSetPlayY = 9;
const double kCornerSetPlayX = 14;
const double kCornerAimX = 14.3;
const double kSetPlayAimAhead = 4;
const double kSetPlayAimMaxX = 12.5;
const double kSetPlayAimPull = 0.4;
const double kGoalKickAimAhead = 4;

// Going round the ball: a straight way to the kick point that passes closer
// than kDetourStart to the ball (m) starts a detour, and the detour ends when
// the way passes kDetourEnd clear of it. The point beside the ball lies
// kDetourSide to the side of the ball and kDetourBack behind it.
const double kDetourStart = 0.2;
const double kDetourEnd = 0.28;
const double kDetourSide = 0.8;
const double kDetourBack = 0.5;

} // namespace

Vector RoundTheBallPoint(const Vector& vSelf, const Vector& vBall, const Vector& vBehind, bool& bDetour)
{
    // The kick's direction, and the robot and the kick point in its frame.
    Vector vDir = vBall - vBehind;
    vDir.Vz = 0;
    const double dLen = vDir.GetMod();
    if (dLen < 1e-6) {
        bDetour = false;
        return vBehind;
    }
    vDir = vDir / dLen;
    const double sx = (vSelf.Vx - vBall.Vx) * vDir.Vx + (vSelf.Vy - vBall.Vy) * vDir.Vy;
    const double sy = -(vSelf.Vx - vBall.Vx) * vDir.Vy + (vSelf.Vy - vBall.Vy) * vDir.Vx;
    const double bx = -dLen;
    // Distance from the ball to the way from the robot to the kick point.
    const double wx = bx - sx, wy = -sy;
    const double ww = wx * wx + wy * wy;
    const double t = ww > 1e-12 ? std::clamp(-(sx * wx + sy * wy) / ww, 0.0, 1.0) : 0.0;
    const double dClear = std::hypot(sx + t * wx, sy + t * wy);
    bDetour = dClear < (bDetour ? kDetourEnd : kDetourStart);
    if (!bDetour)
        return vBehind;
    const double side = sy < 0 ? -1 : 1;
    const Vector vSide(-vDir.Vy, vDir.Vx, 0);
    Vector p = vBall + vSide * (side * kDetourSide) - vDir * kDetourBack;
    p.Vz = 0;
    return p;
}

Vector GoalAimPoint(const Vector& vBall, const Vector& vOppGoal)
{
    const double y = std::clamp(vBall.Vy, vOppGoal.Vy - kAimHalfWidth, vOppGoal.Vy + kAimHalfWidth);
    const double x = std::max(vOppGoal.Vx, vBall.Vx + kMinAimAhead);
    return Vector(x, y, 0);
}

Vector SetPlayAimPoint(const Vector& vBall)
{
    if (vBall.Vx >= kCornerSetPlayX)
        return Vector(kCornerAimX, 0, 0);
    if (std::fabs(vBall.Vy) < kSideSetPlayY)
        return Vector(0, 0, -1);
    return Vector(std::min(vBall.Vx + kSetPlayAimAhead, kSetPlayAimMaxX), kSetPlayAimPull * vBall.Vy, 0);
}

Vector Decision::AttackTarget()
{
    if (!wm.m_bMatchStyle)
        return Vector(6, 0, 0);
    if (wm.GetUnum() == kProfileKeeperUnum) {
        // A goal kick goes straight up the field: no opponent may stand in
        // the area, and the keeper, facing the field, need not turn first
        // (turning to a side cost 2 of its 15 s).
        if (wm.IsGoalKickUs())
            return Vector(wm.m_vBallPos.Vx + kGoalKickAimAhead, wm.m_vBallPos.Vy, 0);
        return KeeperClearAim(wm.m_vBallPos);
    }
    if (wm.IsKickInUs() || wm.IsCornerKickUs()) {
        const Vector a = SetPlayAimPoint(wm.m_vBallPos);
        if (a.Vz >= 0)
            return a;
    }
    return GoalAimPoint(wm.m_vBallPos, wm.m_vOppGoalPos);
}

bool Decision::Match_PushBall()
{
    PushBallState& s = m_PushBall;
    const bool bLate = wm.IsOwnSetPlay() && !wm.IsKickOff() && !wm.IsGoalKick() &&
                       wm.GetServerTime() - wm.m_dPlayModeSince >= kPushAfter;
    // A walk that something else broke off (a fall and its get-up) is checked again from
    // where the robot now stands.
    if (!bLate || Motion_State != WALK_PERIOD) s.bOn = false;
    if (!bLate) return false;
    if (!s.bOn) {
        // A kick under way goes on; a doubtful ball or pose is searched first.
        if (wm.m_bIsKicking || wm.IsBallLost() || wm.IsPoseLost())
            return false;
        Vector vToBall = wm.m_vBallPos - wm.m_vSelfPos;
        vToBall.Vz = 0;
        const double d = vToBall.GetMod();
        if (d > kPushReach || d < 1e-6)
            return false;
        const double dOff = wm.NormalizeAng((AttackTarget() - wm.m_vBallPos).GetXYAngle() - vToBall.GetXYAngle());
        const Vector vCarried = wm.m_vBallPos + vToBall / d * kPushCarry;
        const bool bStaysIn = wm.m_vBallPos.Vx > 0 && vCarried.Vx < kPushInX && std::fabs(vCarried.Vy) < kPushInY;
        if (std::fabs(dOff) > kPushAngle && !bStaysIn)
            return false;
        // A line-up or a walk under way is stopped first: cut off mid-step, either
        // threw the robot down about a second later.
        if (Motion_State == MICRO_PERIOD || Motion_State == WALK_PERIOD) {
            Motion_State = Motion_State == MICRO_PERIOD ? STOP_MICRO_PERIOD : STOP_WALK_PERIOD;
            return true;
        }
        s.bOn = true;
        s.vDir = vToBall / d;
        skill.ClearAll();
        ACT.ClearAll();
        Motion_State = WALK_PERIOD;
    }
    if (skill.WalkToForward(wm.m_vBallPos + s.vDir * kPushBeyond, false)) {
        skill.ClearAll();
        ACT.ClearAll();
        Motion_State = SQUAT_PERIOD;
        s.bOn = false;
    }
    return true;
}

bool Decision::Match_SearchBall()
{
    MatchSearchState& s = m_MatchSearch;
    const bool bLost = wm.IsBallLost() || wm.IsPoseLost();
    if (s.iPhase == 0) {
        if (!bLost)
            return false;
        s = MatchSearchState();
        s.iPhase = 1;
    }
    if (s.iPhase == 1) {
        if (!bLost) {
            s = MatchSearchState();
            return false;
        }
        s.dYaw += s.iDir * kSweepStep;
        if (s.iDir > 0 && s.dYaw >= kSweepYaw) {
            s.iDir = -1;
        } else if (s.iDir < 0 && s.dYaw <= -kSweepYaw) {
            s.iPhase = 2;
            s.dYaw = 0;
        }
        return true;
    }
    // Turning steps, each to its end; the pan starts again after them.
    if (ACT.TurnLeft(0)) {
        ++s.iTurns;
        if (!bLost) {
            s = MatchSearchState();
            return false;
        }
        if (s.iTurns >= kSearchTurns) {
            s = MatchSearchState();
            s.iPhase = 1;
        }
    }
    return true;
}

void Decision::Match_Head()
{
    if (wm.m_FallState != FALL_NONE || Motion_State == CLIMB_PERIOD) {
        m_MatchSearch = MatchSearchState();
        return;
    }
    ACT.AdjustHJ(JID_HEAD_2, kHeadPitch, kHeadGain, 1);
    const double dYaw = m_MatchSearch.iPhase == 1 ? m_MatchSearch.dYaw : Match_LookRoundYaw();
    ACT.AdjustHJ(JID_HEAD_1, dYaw, kYawGain, 1);
}

double Decision::Match_LookRoundYaw()
{
    LookRoundState& s = m_LookRound;
    // Not while lining up or kicking: the ball at the feet must stay in view.
    const bool bLiningUp = Motion_State == MICRO_PERIOD || Motion_State == STOP_MICRO_PERIOD || wm.m_bIsKicking;
    const bool bFixed = wm.GetServerTime() - wm.m_dPoseFixedAt < kLookRoundAfter;
    if (!s.bOn) {
        if (bFixed || bLiningUp || m_MatchSearch.iPhase != 0)
            return 0;
        s = LookRoundState();
        s.bOn = true;
    }
    // A fix ends it, and so does the return to the middle after both sides
    // (iDir: 1 toward the left, -1 toward the right, 2 back to the middle).
    if (wm.GetServerTime() == wm.m_dPoseFixedAt || bLiningUp) {
        s = LookRoundState();
        return 0;
    }
    s.dYaw += (s.iDir == -1 ? -1 : 1) * kLookRoundStep;
    if (s.iDir == 1 && s.dYaw >= kSweepYaw)
        s.iDir = -1;
    else if (s.iDir == -1 && s.dYaw <= -kSweepYaw)
        s.iDir = 2;
    if (s.iDir == 2 && s.dYaw >= 0) {
        s = LookRoundState();
        return 0;
    }
    return s.dYaw;
}
