// The play profile's attack (--style=match): the field player shoots at the
// opponent's goal instead of the fixed point of the standard attack.
#include "decision.h"

#include <algorithm>

#include "worldmodel.h"

namespace {

// The goal is 2.1 m wide; the aim stays 0.45 m inside each post, so that a
// kick off its line by the usual few degrees still goes in.
const double kAimHalfWidth = 0.6;
// Ahead of the goal line the aim point lies at least this far beyond the ball,
// so that the kick direction always points away from the own goal.
const double kMinAimAhead = 0.5;

} // namespace

Vector GoalAimPoint(const Vector& vBall, const Vector& vOppGoal)
{
    const double y = std::clamp(vBall.Vy, vOppGoal.Vy - kAimHalfWidth, vOppGoal.Vy + kAimHalfWidth);
    const double x = std::max(vOppGoal.Vx, vBall.Vx + kMinAimAhead);
    return Vector(x, y, 0);
}

Vector Decision::AttackTarget()
{
    if (!wm.m_bMatchStyle)
        return Vector(6, 0, 0);
    return GoalAimPoint(wm.m_vBallPos, wm.m_vOppGoalPos);
}
