// Geometry relative to the agent and the ball: distances and directions,
// the ball-relative frame used while lining up a kick, the kickable test,
// the approach areas, the shooting point and the waypoint of a walk that has
// to arrive with a given heading.
#include <cmath>
#include <iostream>

#include "worldmodel.h"

using namespace std;

double WorldModel::GetDist(Vector v1, Vector v2)
{
    return (v1 - v2).GetMod();
}

double WorldModel::GetDistInXY(Vector v1, Vector v2)
{
    Vector d = v1 - v2;
    d.Vz = 0;
    return d.GetMod();
}

double WorldModel::GetMeToBallDist()
{
    return GetDist(m_vSelfPos, m_vBallPos);
}

double WorldModel::GetMeToBallDistInXY()
{
    return GetDistInXY(m_vSelfPos, m_vBallPos);
}

// Direction of the way from v2 to v1.
double WorldModel::GetXYAngle(Vector v1, Vector v2)
{
    return (v1 - v2).GetXYAngle();
}

// Direction from vPos toward the agent.
double WorldModel::GetXYAngleToPos(Vector vPos)
{
    return GetXYAngle(m_vSelfPos, vPos);
}

double WorldModel::GetBallRelMeXYAngle()
{
    return m_dBodyAng + SenseParse.m_PolBallPos.PolPos.Py;
}

// The waypoint lies L metres back from the destination against the
// destination heading, equally far from the current position and from the
// destination, so that a walk to it followed by a straight walk along the
// heading arrives with that heading. dCurrentAng is not needed.
Vector WorldModel::GetTentativePosForOmdiWalk(Vector vDestinationPos, double dDestinationAng,
                                              Vector vCurrentPos, double /*dCurrentAng*/)
{
    Vector w = vDestinationPos - vCurrentPos;
    w.Vz = 0;
    double dAlpha = fabs(NormalizeDegrees(w.GetXYAngle() - dDestinationAng));
    double dL = (w.GetMod() / 2) / cos(dAlpha * pi / 180);
    Vector t = Vector::DistAndDirectionMakeVector(dL, dDestinationAng, 0);
    Vector vResult(vDestinationPos.Vx - t.Vx, vDestinationPos.Vy - t.Vy, 0);
    cout << "ccccccccccc               " << vResult << "\n";
    return vResult;
}

Vector WorldModel::GetTentativePosForOmdiWalk(Vector vDestinationPos, double dDestinationAng)
{
    return GetTentativePosForOmdiWalk(vDestinationPos, dDestinationAng, m_vSelfPos, m_dBodyAng);
}

// The agent's position in the frame with its origin at the ball and +X
// pointing from the ball toward vTarget; X < 0 is behind the ball.
Vector WorldModel::GetMeRelBall(Vector vTarget)
{
    Vector g = vTarget - m_vBallPos;
    g.Vz = 0;
    Vector m = m_vSelfPos - m_vBallPos;
    m.Vz = 0;
    double dAng = (m.GetXYAngle() - g.GetXYAngle()) * pi / 180;
    double r = m.GetMod();
    return Vector(r * cos(dAng), r * sin(dAng), 0);
}

// 0.16 to 0.22 m behind the ball on the kick line, within 6 cm of it, and
// the body within 5 degrees of the kick direction (the difference wrapped,
// so 179 against -179 counts as 2 degrees).
bool WorldModel::IsKickable(Vector vTarget)
{
    Vector rel = GetMeRelBall(vTarget);
    Vector g = vTarget - m_vBallPos;
    g.Vz = 0;
    if (!(rel.Vx > -0.22 && rel.Vx < -0.16))
        return false;
    if (!(rel.Vy > -0.06 && rel.Vy < 0.06))
        return false;
    return fabs(NormalizeDegrees(m_dBodyAng - g.GetXYAngle())) < 5;
}

// 1: behind the ball; 2: beside or ahead, off the line; 3: beside or ahead,
// within 0.2 m of the line.
int WorldModel::InWhichArea(Vector vTarget)
{
    Vector rel = GetMeRelBall(vTarget);
    int iArea;
    if (rel.Vx < -0.15)
        iArea = 1;
    else if (rel.Vy > 0.2 || rel.Vy < -0.2)
        iArea = 2;
    else
        iArea = 3;
    cout << "areaType::::" << iArea << "\n";
    return iArea;
}

bool WorldModel::IsFaceBall(Vector /*vTarget*/)
{
    return true;
}

bool WorldModel::IsTurnToKick(Vector /*vTarget*/)
{
    return true;
}

// The point dis metres beyond the ball on the ray from the target through
// the ball. With the ball on the target there is no ray; the ball position
// is the answer then.
Vector WorldModel::GetShootPos(Vector vTarget, double dis)
{
    Vector v = m_vBallPos - vTarget;
    v.Vz = 0;
    double d = v.GetMod();
    if (d == 0 && dis != 0)
        return m_vBallPos;
    v.SetMod(d + dis);
    return vTarget + v;
}
