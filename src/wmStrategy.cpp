// Player and team queries: the goalie test, fallen players, the ball in our
// penalty area, ball and own speed from the track samples, and the
// distance and closest-player families over the tracked players.
#include <cmath>

#include "worldmodel.h"

using namespace std;

namespace {

// Distance in the ground plane between two points.
double GroundDist(Vector a, Vector b)
{
    a.Vz = 0;
    b.Vz = 0;
    return (a - b).GetMod();
}

// Velocity between the two newest samples of a track; the zero vector when
// there are fewer than two samples or both carry the same time.
Vector SpeedFromTrack(const queue<VecPosInfo>& q)
{
    int n = q.size();
    if (n < 2)
        return Vector(0, 0, 0);
    VecPosInfo older;
    VecPosInfo newest;
    q.getAny(older, n - 1);
    q.getLast(newest);
    double dt = newest.dTime - older.dTime;
    if (dt == 0)
        return Vector(0, 0, 0);
    return (newest.vPos - older.vPos) / dt;
}

// Smallest valid distance of one side over uniform numbers 1 to 11 and the
// number of that player; ties keep the lower number. Nobody valid: -1, number 1.
double ClosestOnOneSide(WorldModel& model, double (WorldModel::*DistTo)(int), int& iNum)
{
    double dBest = -1;
    int iBest = 0;
    for (int n = 1; n <= 11; n++) {
        double d = (model.*DistTo)(n);
        if (d >= 0 && (dBest < 0 || d < dBest)) {
            dBest = d;
            iBest = n - 1;
        }
    }
    iNum = iBest + 1;
    return dBest;
}

// The nearer of the two one-side results. A side that found nobody (a
// negative distance) is never the nearer one; ties go to the opponent.
double NearerSide(double dTeammate, int iTeammate, double dOpp, int iOpp, int& iPlayerNum,
                  bool& bTeamPlayer)
{
    bool bTeammateWins = dTeammate >= 0 && (dOpp < 0 || dTeammate < dOpp);
    if (bTeammateWins) {
        iPlayerNum = iTeammate;
        bTeamPlayer = true;
        return dTeammate;
    }
    iPlayerNum = iOpp;
    bTeamPlayer = false;
    return dOpp;
}

} // namespace

bool WorldModel::IsMeGoalie()
{
    return GetUnum() == 1;
}

// A player whose tracked height is at most 0.15 m is lying; the entry's
// validity is not looked at. A number outside 1..11 names nobody.
bool WorldModel::IsTeammateAbnormal(int iTeammateNum)
{
    if (iTeammateNum < 1 || iTeammateNum > 11)
        return false;
    return m_TeamMate[iTeammateNum - 1].vPos.Vz <= 0.15;
}

bool WorldModel::IsOppAbnormal(int iOppNum)
{
    if (iOppNum < 1 || iOppNum > 11)
        return false;
    return m_Opponent[iOppNum - 1].vPos.Vz <= 0.15;
}

bool WorldModel::IsBallInOurFA()
{
    return m_vBallPos.Vx < -0.47 && fabs(m_vBallPos.Vy) < 2;
}

Vector WorldModel::CalcBallSpeed()
{
    return SpeedFromTrack(BallPosQ);
}

Vector WorldModel::CalcMySpeed()
{
    return SpeedFromTrack(MyPosQ);
}

// Straight-line extrapolation of the ball over iCycles server cycles of 0.02 s.
Vector WorldModel::PredictBallPosAfterCycles(int iCycles)
{
    return m_vBallPos + CalcBallSpeed() * (iCycles * 0.02);
}

// ---- per-player distances: -1 for an entry that is not valid -------------

double WorldModel::GetTeammateDistToBall(int iTeammateNum)
{
    Vector p = GetTeammatePos(iTeammateNum);
    if (p.Vz < 0)
        return -1;
    return GroundDist(p, GetBallPosInXY());
}

double WorldModel::GetOppDistToBall(int iOppNum)
{
    Vector p = GetOppPos(iOppNum);
    if (p.Vz < 0)
        return -1;
    return GroundDist(p, GetBallPosInXY());
}

double WorldModel::GetTeammateDistToOwnGoal(int iTeammateNum)
{
    Vector p = GetTeammatePos(iTeammateNum);
    if (p.Vz < 0)
        return -1;
    return GroundDist(p, GetMyGoalPos());
}

double WorldModel::GetOppDistToOwnGoal(int iOppNum)
{
    Vector p = GetOppPos(iOppNum);
    if (p.Vz < 0)
        return -1;
    return GroundDist(p, GetMyGoalPos());
}

double WorldModel::GetTeammateDistToOppGoal(int iTeammateNum)
{
    Vector p = GetTeammatePos(iTeammateNum);
    if (p.Vz < 0)
        return -1;
    return GroundDist(p, GetOppGoalPos());
}

double WorldModel::GetOppDistToOppGoal(int iOppNum)
{
    Vector p = GetOppPos(iOppNum);
    if (p.Vz < 0)
        return -1;
    return GroundDist(p, GetOppGoalPos());
}

// The player's ground point against the agent's camera position (the
// camera height stays in the difference).
double WorldModel::GetTeammateDistToMe(int iTeammateNum)
{
    Vector p = GetTeammatePos(iTeammateNum);
    if (p.Vz < 0)
        return -1;
    p.Vz = 0;
    return (p - m_vSelfPos).GetMod();
}

double WorldModel::GetOppDistToMe(int iOppNum)
{
    Vector p = GetOppPos(iOppNum);
    if (p.Vz < 0)
        return -1;
    p.Vz = 0;
    return (p - m_vSelfPos).GetMod();
}

// ---- closest on one side ---------------------------------------------------

double WorldModel::GetClosestToBallTeammate(int& iTeammateNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetTeammateDistToBall, iTeammateNum);
}

double WorldModel::GetClosestToBallOpp(int& iOppNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetOppDistToBall, iOppNum);
}

double WorldModel::GetClosestToOwnGoalTeammate(int& iTeammateNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetTeammateDistToOwnGoal, iTeammateNum);
}

double WorldModel::GetClosestToOwnGoalOpp(int& iOppNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetOppDistToOwnGoal, iOppNum);
}

double WorldModel::GetClosestToOppGoalTeammate(int& iTeammateNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetTeammateDistToOppGoal, iTeammateNum);
}

double WorldModel::GetClosestToOppGoalOpp(int& iOppNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetOppDistToOppGoal, iOppNum);
}

double WorldModel::GetClosestToMeTeammate(int& iTeammateNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetTeammateDistToMe, iTeammateNum);
}

double WorldModel::GetClosestToMeOpp(int& iOppNum)
{
    return ClosestOnOneSide(*this, &WorldModel::GetOppDistToMe, iOppNum);
}


// ---- closest on either side ----------------------------------------------

double WorldModel::GetClosestToBallPlayer(int& iPlayerNum, bool& bTeamPlayer)
{
    int iTeammate = 1;
    int iOpp = 1;
    double dTeammate = GetClosestToBallTeammate(iTeammate);
    double dOpp = GetClosestToBallOpp(iOpp);
    return NearerSide(dTeammate, iTeammate, dOpp, iOpp, iPlayerNum, bTeamPlayer);
}

double WorldModel::GetClosestToOwnGoalPlayer(int& iPlayerNum, bool& bTeamPlayer)
{
    int iTeammate = 1;
    int iOpp = 1;
    double dTeammate = GetClosestToOwnGoalTeammate(iTeammate);
    double dOpp = GetClosestToOwnGoalOpp(iOpp);
    return NearerSide(dTeammate, iTeammate, dOpp, iOpp, iPlayerNum, bTeamPlayer);
}

double WorldModel::GetClosestToOppGoalPlayer(int& iPlayerNum, bool& bTeamPlayer)
{
    int iTeammate = 1;
    int iOpp = 1;
    double dTeammate = GetClosestToOppGoalTeammate(iTeammate);
    double dOpp = GetClosestToOppGoalOpp(iOpp);
    return NearerSide(dTeammate, iTeammate, dOpp, iOpp, iPlayerNum, bTeamPlayer);
}

double WorldModel::GetClosestToMePlayer(int& iPlayerNum, bool& bTeamPlayer)
{
    int iTeammate = 1;
    int iOpp = 1;
    double dTeammate = GetClosestToMeTeammate(iTeammate);
    double dOpp = GetClosestToMeOpp(iOpp);
    return NearerSide(dTeammate, iTeammate, dOpp, iOpp, iPlayerNum, bTeamPlayer);
}
