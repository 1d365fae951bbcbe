// Self-localisation and object tracking: the landmark table, the own position
// and heading from the landmarks, the placement of seen players and the ball,
// and the jump filters of the own and ball tracks.
#include <cmath>

#include "worldmodel.h"

using namespace std;

namespace {

bool IsFiniteVector(const Vector& v)
{
    return std::isfinite(v.Vx) && std::isfinite(v.Vy) && std::isfinite(v.Vz);
}

// Pairs of landmarks for the x estimate (facing each other along the length)
// and for the y estimate (corner flags of one goal line; the goal-post pairs
// are tried as well and refused).
const int XF1[4] = {F_F1L, F_F2L, F_G1L, F_G2L};
const int XF2[4] = {F_F1R, F_F2R, F_G1R, F_G2R};
const int YF1[4] = {F_F1L, F_F1R, F_G1L, F_G1R};
const int YF2[4] = {F_F2L, F_F2R, F_G2L, F_G2R};

} // namespace

double WorldModel::squ(double x)
{
    return x * x;
}

void WorldModel::InitFlagPos()
{
    const double L = m_dFieldLength;
    const double W = m_dFieldWidth;
    const double GW = m_dGoalWidth;
    const double GH = m_dGoalHeight;
    const double dLeft = m_bIsLeft ? 1.0 : -1.0;

    m_vFlagPos[F_F1L] = Vector(-L / 2 * dLeft, W / 2 * dLeft, 0);
    m_vFlagPos[F_G1L] = Vector(-L / 2 * dLeft, GW / 2 * dLeft, GH);
    m_vFlagPos[F_G2L] = Vector(-L / 2 * dLeft, -GW / 2 * dLeft, GH);
    m_vFlagPos[F_F2L] = Vector(-L / 2 * dLeft, -W / 2 * dLeft, 0);
    m_vFlagPos[F_F1R] = Vector(L / 2 * dLeft, W / 2 * dLeft, 0);
    m_vFlagPos[F_G1R] = Vector(L / 2 * dLeft, GW / 2 * dLeft, GH);
    m_vFlagPos[F_G2R] = Vector(L / 2 * dLeft, -GW / 2 * dLeft, GH);
    m_vFlagPos[F_F2R] = Vector(L / 2 * dLeft, -W / 2 * dLeft, 0);
}

// c = ((d1^2 - d2^2) / (b - a) + a + b) / 2 for two landmarks at a and b on
// one axis. Landmarks at the same coordinate (the table is not built yet)
// give no estimate.
bool WorldModel::CalcSelfPosX(int iFlag1, int iFlag2, double& v)
{
    if (iFlag1 < 0 || iFlag1 > 7 || iFlag2 < 0 || iFlag2 > 7)
        return false;
    if (iFlag1 % 4 != iFlag2 % 4 || iFlag1 == iFlag2)
        return false;
    const double a = m_vFlagPos[iFlag1].Vx;
    const double b = m_vFlagPos[iFlag2].Vx;
    if (b - a == 0)
        return false;
    const double d1 = SenseParse.m_PolFlagPos[iFlag1].PolPos.Px;
    const double d2 = SenseParse.m_PolFlagPos[iFlag2].PolPos.Px;
    v = ((squ(d1) - squ(d2)) / (b - a) + a + b) / 2;
    return true;
}

bool WorldModel::CalcSelfPosY(int iFlag1, int iFlag2, double& v)
{
    if (iFlag1 > iFlag2) {
        int t = iFlag1;
        iFlag1 = iFlag2;
        iFlag2 = t;
    }
    if (!((iFlag1 == F_F1L && iFlag2 == F_F2L) || (iFlag1 == F_F1R && iFlag2 == F_F2R)))
        return false;
    const double a = m_vFlagPos[iFlag1].Vy;
    const double b = m_vFlagPos[iFlag2].Vy;
    if (b - a == 0)
        return false;
    const double d1 = SenseParse.m_PolFlagPos[iFlag1].PolPos.Px;
    const double d2 = SenseParse.m_PolFlagPos[iFlag2].PolPos.Px;
    v = ((squ(d1) - squ(d2)) / (b - a) + a + b) / 2;
    return true;
}

bool WorldModel::CalcSelfPosZ_F(int iFlag, double& v)
{
    Vector vDiff = m_vFlagPos[iFlag] - m_vSelfPos;
    vDiff.Vz = 0;
    const double h = vDiff.GetMod();
    const double d = SenseParse.m_PolFlagPos[iFlag].PolPos.Px;
    const double q = squ(d) - squ(h);
    if (q < 0)
        return false;
    v = sqrt(q);
    return true;
}

bool WorldModel::CalcSelfPosZ_G(int iFlag, double& v)
{
    Vector vDiff = m_vFlagPos[iFlag] - m_vSelfPos;
    vDiff.Vz = 0;
    const double h = vDiff.GetMod();
    const double d = SenseParse.m_PolFlagPos[iFlag].PolPos.Px;
    const double q = squ(d) - squ(h);
    if (q < 0)
        return false;
    // The camera is taken to be below the top of the post.
    v = m_vFlagPos[iFlag].Vz - sqrt(q);
    return v >= 0;
}

bool WorldModel::CalcSelfPosZ(double& v)
{
    double dr[8];
    bool br[8];
    double dSum = 0;
    int iNum = 0;
    for (int i = 0; i < 8; i++) {
        dr[i] = 0;
        if (i % 4 == 0 || i % 4 == 3)
            br[i] = CalcSelfPosZ_F(i, dr[i]);
        else
            br[i] = CalcSelfPosZ_G(i, dr[i]);
        if (br[i]) {
            dSum += dr[i];
            iNum++;
        }
    }
    if (iNum == 0)
        return false;
    v = dSum / iNum;

    // Drop the values that lie 0.05 m or more from the first mean.
    const double dMean = v;
    dSum = 0;
    iNum = 0;
    for (int i = 0; i < 8; i++) {
        if (br[i] && fabs(dr[i] - dMean) < 0.05) {
            dSum += dr[i];
            iNum++;
        }
    }
    if (iNum == 0)
        return false;
    v = dSum / iNum;
    return true;
}

void WorldModel::Location()
{
    double dSumX = 0, dSumY = 0;
    int iNumX = 0, iNumY = 0;
    for (int k = 0; k < 4; k++) {
        double v = 0;
        if (CalcSelfPosX(XF1[k], XF2[k], v)) {
            dSumX += v;
            iNumX++;
        }
        if (CalcSelfPosY(YF1[k], YF2[k], v)) {
            dSumY += v;
            iNumY++;
        }
    }
    // Without the landmark table (no uniform number yet) there is no estimate:
    // the last position stays.
    if (iNumX == 0 || iNumY == 0)
        return;
    const double x = dSumX / iNumX;
    const double y = dSumY / iNumY;
    // Distances too large to square give no usable estimate either.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;

    m_vSelfPos = Vector(x, y, 0);
    double z = 0;
    if (CalcSelfPosZ(z))
        m_vSelfPos.Vz = z;
    else
        m_vSelfPos.Vz = m_dStandHeight;
}

double WorldModel::NormalizeAng(double dAng)
{
    return NormalizeDegrees(dAng);
}

void WorldModel::NormalizeAngle(double& dAng)
{
    dAng = NormalizeDegrees(dAng);
}

double WorldModel::GetFaceAngInGlobal(int iFlagID)
{
    Vector vToFlag = m_vFlagPos[iFlagID] - m_vSelfPos;
    return NormalizeAng(vToFlag.GetXYAngle() - SenseParse.m_PolFlagPos[iFlagID].PolPos.Py);
}

double WorldModel::GetFaceAngInGlobalEx()
{
    double dSum = 0;
    for (int i = 0; i < 8; i++) {
        const double e = GetFaceAngInGlobal(i);
        if (fabs(e) < 5 || fabs(e) > 175)
            return e;
        dSum += e;
    }
    return NormalizeAng(dSum / 8);
}

double WorldModel::GetBodyAng(double dFaceAngInGlobal)
{
    return NormalizeAng(dFaceAngInGlobal - m_HJ[JID_HEAD_1].fAngle);
}

Vector WorldModel::GetObjPos(Polar PolPos)
{
    PolPos.Py = PolPos.Py + m_dFaceAng;
    return geometry.ChangePolarToVector(PolPos) + m_vSelfPos;
}

Vector WorldModel::GetBallPosInXY()
{
    const double d = SenseParse.m_PolBallPos.PolPos.Px;
    const double k = m_vSelfPos.Vz - m_dBallRadius;
    const double q = squ(d) - squ(k);
    // A distance too large to square is as unusable as an impossible one.
    if (q < 0 || !std::isfinite(q))
        return Vector(110, 110, -100);
    const double r = sqrt(q);
    double a = m_dFaceAng + SenseParse.m_PolBallPos.PolPos.Py;
    NormalizeAngle(a);
    return Vector(m_vSelfPos.Vx + r * cos(a * pi / 180), m_vSelfPos.Vy + r * sin(a * pi / 180),
                  m_dBallRadius);
}

void WorldModel::UpdateSelfPos()
{
    Location();

    VecPosInfo last;
    MyPosQ.getLast(last);
    const double dDeltaMod = (m_vSelfPos - last.vPos).GetMod();
    if (dDeltaMod < 0.8 || iErrNum_SelfPos > 5) {
        VecPosInfo sample = last;
        sample.vPos = m_vSelfPos;
        sample.dTime = m_dServerTime;
        MyPosQ.enQueueEx(sample);
        iErrNum_SelfPos = 0;
    } else {
        iErrNum_SelfPos++;
        m_vSelfPos = last.vPos;
    }

    // The own entry exists only for a known uniform number.
    if (m_iUnum >= 1 && m_iUnum <= 11) {
        m_TeamMate[m_iUnum - 1].bValid = true;
        m_TeamMate[m_iUnum - 1].vPos = m_vSelfPos;
        m_TeamMate[m_iUnum - 1].dTime = m_dServerTime;
    }
}

void WorldModel::UpdateAngle()
{
    m_dFaceAng = GetFaceAngInGlobalEx();
    m_dBodyAng = GetBodyAng(m_dFaceAng);
}

void WorldModel::UpdatePlayerPos()
{
    for (int i = 0; i < 11; i++) {
        // A sighting that cannot be placed (numbers too large) counts as no sighting.
        bool bPlaced = false;
        if (SenseParse.m_TeamMate[i].bCanSee) {
            const Vector vPos = GetObjPos(SenseParse.m_TeamMate[i].PolPos);
            if (IsFiniteVector(vPos)) {
                m_TeamMate[i].bValid = true;
                m_TeamMate[i].vPos = vPos;
                m_TeamMate[i].dTime = SenseParse.m_TeamMate[i].dTime;
                bPlaced = true;
            }
        }
        if (!bPlaced && i != m_iUnum - 1)
            m_TeamMate[i].bValid = false;

        bPlaced = false;
        if (SenseParse.m_Opponent[i].bCanSee) {
            const Vector vPos = GetObjPos(SenseParse.m_Opponent[i].PolPos);
            if (IsFiniteVector(vPos)) {
                m_Opponent[i].bValid = true;
                m_Opponent[i].vPos = vPos;
                m_Opponent[i].dTime = SenseParse.m_Opponent[i].dTime;
                bPlaced = true;
            }
        }
        if (!bPlaced)
            m_Opponent[i].bValid = false;
    }
}

void WorldModel::UpdateBallPos()
{
    const Vector P = GetObjPos(SenseParse.m_PolBallPos.PolPos);
    // A ball that cannot be placed is no sample at all: it neither counts as
    // a rejection nor may it be taken after six of them.
    if (!IsFiniteVector(P))
        return;

    VecPosInfo last;
    BallPosQ.getLast(last);
    const double dDeltaMod = (P - last.vPos).GetMod();
    if (dDeltaMod < 0.5 || iErrNum_BallPos > 5) {
        VecPosInfo sample = last;
        sample.vPos = P;
        sample.dTime = m_dServerTime;
        BallPosQ.enQueueEx(sample);
        iErrNum_BallPos = 0;
        m_vBallPos = P;
    } else {
        iErrNum_BallPos++;
    }
}

Vector WorldModel::GetTeammatePos(int iTeammateNum)
{
    if (iTeammateNum < 1 || iTeammateNum > 11 || !m_TeamMate[iTeammateNum - 1].bValid)
        return Vector(0, 0, -1);
    return m_TeamMate[iTeammateNum - 1].vPos;
}

Vector WorldModel::GetOppPos(int iOppNum)
{
    if (iOppNum < 1 || iOppNum > 11 || !m_Opponent[iOppNum - 1].bValid)
        return Vector(0, 0, -1);
    return m_Opponent[iOppNum - 1].vPos;
}

Vector WorldModel::GetOppGoalPos()
{
    return m_vOppGoalPos;
}
