// Self-localisation and object tracking: the landmark table, the own position
// and heading from the landmarks, the placement of seen players and the ball,
// and the jump filters of the own and ball tracks.
#include <algorithm>
#include <cmath>

#include "geometry.h"
#include "msgparse.h"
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

// The camera height of a robot on its feet lies in this band. A height from
// the vertical angles outside it comes from the tilt of the body (one degree
// is 0.3 m at 18 m) and is clipped to the band.
const double kLowestCamera = 0.25;
const double kHighestCamera = 0.7;

// Field lines the server draws, besides the centre circle: the sidelines,
// the goal lines, the halfway line and the fronts and sides of the two
// penalty areas (1.8 m deep, 6 m wide). The set is the same in either
// team's frame.
const double kPenaltyDepth = 1.8;
const double kPenaltyHalfWidth = 3.0;

struct FieldLine {
    bool bAlongX;  // y = dAt for x in [dFrom, dTo]; otherwise x = dAt for y in it
    double dAt, dFrom, dTo;
};

int MakeFieldLines(double L, double W, FieldLine lines[11])
{
    const double px = L / 2 - kPenaltyDepth;
    const FieldLine all[11] = {
        {true, W / 2, -L / 2, L / 2},  {true, -W / 2, -L / 2, L / 2},
        {false, L / 2, -W / 2, W / 2}, {false, -L / 2, -W / 2, W / 2}, {false, 0, -W / 2, W / 2},
        {false, px, -kPenaltyHalfWidth, kPenaltyHalfWidth},
        {false, -px, -kPenaltyHalfWidth, kPenaltyHalfWidth},
        {true, kPenaltyHalfWidth, px, L / 2},  {true, -kPenaltyHalfWidth, px, L / 2},
        {true, kPenaltyHalfWidth, -L / 2, -px}, {true, -kPenaltyHalfWidth, -L / 2, -px},
    };
    for (int i = 0; i < 11; i++)
        lines[i] = all[i];
    return 11;
}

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

// The specified rule: x from the four pairs facing each other along the
// length, y from the corner flags of each goal line, the height from every
// landmark, each with its latest recorded distance.
void WorldModel::LocateFromAllFlags()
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

int WorldModel::SeenFlagCount()
{
    int n = 0;
    for (int i = 0; i < 8; i++)
        if (SenseParse.m_PolFlagPos[i].bCanSee)
            n++;
    return n;
}

// Vision has arrived and its latest data lacks some landmarks (the server's
// 120-degree view). Before the first vision data every record holds its
// initial value, and the rule for all landmarks applies to them as before.
bool WorldModel::IsViewPartial()
{
    return m_bHaveSeenVision && SeenFlagCount() < 8;
}

double WorldModel::CameraHeightInBand(double z)
{
    return z < kLowestCamera ? kLowestCamera : (z > kHighestCamera ? kHighestCamera : z);
}

// Ground distance to a landmark from its measured distance and the camera
// height. Unlike d cos v it does not shrink when the walking body tilts the
// camera by a few degrees.
double WorldModel::GroundDistToFlag(int iFlag, double dCameraHeight)
{
    const double d = SenseParse.m_PolFlagPos[iFlag].PolPos.Px;
    const double q = squ(d) - squ(m_vFlagPos[iFlag].Vz - dCameraHeight);
    return q > 0 ? sqrt(q) : 0;
}

// Own position, camera height and head heading from the landmarks of the
// latest vision data alone: the least-squares fit of what the camera sees
// onto the landmark table. First the camera height from the vertical angles,
// weighted by 1/d^2, as the server's noise grows with the distance; it comes
// from the corner flags, which lie on the ground whatever the size of the
// goals, and from the goal posts only when no corner flag is in view. Then,
// in the ground plane, each landmark at its ground distance and bearing, and
// the rigid motion that best carries these points (camera frame) onto the
// table points, in closed form: the weighted centroids, then the rotation
// between the two centred sets. False (nothing written) with fewer than two
// usable landmarks or a degenerate fit.
bool WorldModel::LocateFromSeenFlags(double& dFaceAng)
{
    double dWeight[8];
    double dWCorner = 0, dZCorner = 0, dWPost = 0, dZPost = 0;
    int iNum = 0;
    for (int i = 0; i < 8; i++) {
        dWeight[i] = 0;
        const PolPosInfo& f = SenseParse.m_PolFlagPos[i];
        if (!f.bCanSee || !(f.PolPos.Px > 0) || !IsFiniteVector(Vector(f.PolPos.Px, f.PolPos.Py, f.PolPos.Pz)))
            continue;
        const double w = 1 / squ(f.PolPos.Px);
        if (!std::isfinite(w) || w == 0)
            continue;
        dWeight[i] = w;
        const double z = m_vFlagPos[i].Vz - f.PolPos.Px * sin(f.PolPos.Pz * pi / 180);
        if (i % 4 == 0 || i % 4 == 3) {
            dWCorner += w;
            dZCorner += w * z;
        } else {
            dWPost += w;
            dZPost += w * z;
        }
        iNum++;
    }
    if (iNum < 2)
        return false;
    const double dHeight = CameraHeightInBand(dWCorner > 0 ? dZCorner / dWCorner : dZPost / dWPost);

    double dW = 0, fx = 0, fy = 0, qx = 0, qy = 0;
    Vector vSeen[8];
    for (int i = 0; i < 8; i++) {
        if (dWeight[i] == 0)
            continue;
        const double r = GroundDistToFlag(i, dHeight);
        const double h = SenseParse.m_PolFlagPos[i].PolPos.Py * pi / 180;
        vSeen[i] = Vector(r * cos(h), r * sin(h), 0);
        const double w = dWeight[i];
        dW += w;
        fx += w * m_vFlagPos[i].Vx;
        fy += w * m_vFlagPos[i].Vy;
        qx += w * vSeen[i].Vx;
        qy += w * vSeen[i].Vy;
    }
    fx /= dW;
    fy /= dW;
    qx /= dW;
    qy /= dW;
    double dCos = 0, dSin = 0;
    for (int i = 0; i < 8; i++) {
        if (dWeight[i] == 0)
            continue;
        const double ax = vSeen[i].Vx - qx, ay = vSeen[i].Vy - qy;
        const double bx = m_vFlagPos[i].Vx - fx, by = m_vFlagPos[i].Vy - fy;
        dCos += dWeight[i] * (ax * bx + ay * by);
        dSin += dWeight[i] * (ax * by - ay * bx);
    }
    if (dCos == 0 && dSin == 0)
        return false;
    const double a = atan2(dSin, dCos);
    const double c = cos(a), s = sin(a);
    const Vector vPos(fx - (c * qx - s * qy), fy - (s * qx + c * qy), dHeight);
    const double dAng = a * 180 / pi;
    if (!IsFiniteVector(vPos) || !std::isfinite(dAng))
        return false;
    m_vSelfPos = vPos;
    dFaceAng = NormalizeAng(dAng);
    return true;
}

// One landmark in view: the kept position moves along its line to the
// landmark until it lies at the measured ground distance; the height stays.
void WorldModel::LocateFromOneFlag(int iFlag)
{
    const double r = GroundDistToFlag(iFlag, CameraHeightInBand(m_vSelfPos.Vz));
    Vector u = m_vSelfPos - m_vFlagPos[iFlag];
    u.Vz = 0;
    const double m = u.GetMod();
    if (!(m > 0) || !std::isfinite(r) || !std::isfinite(m))
        return;
    m_vSelfPos.Vx = m_vFlagPos[iFlag].Vx + u.Vx / m * r;
    m_vSelfPos.Vy = m_vFlagPos[iFlag].Vy + u.Vy / m * r;
}

// The seen field lines matched to the field's lines from the pose (vPos,
// dFace): a seen line of at least 1 m whose direction lies within 12 degrees
// and whose middle lies within 0.8 m of exactly one field line (and within
// its ends, give or take 1 m). The line ends lie on the ground: their ground
// distances come from the measured distances and the camera height.
int WorldModel::MatchSeenLines(const Vector& vPos, double dFace, LineMatch matches[])
{
    FieldLine field[11];
    const int iField = MakeFieldLines(m_dFieldLength, m_dFieldWidth, field);
    const double z = CameraHeightInBand(vPos.Vz);
    int iNum = 0;
    for (int i = 0; i < SenseParse.m_iLineNum; i++) {
        double ex[2], ey[2];
        bool bOk = true;
        for (int k = 0; k < 2; k++) {
            const Polar& e = SenseParse.m_PolLine[i][k];
            const double q = squ(e.Px) - squ(z);
            const double g = q > 0 ? sqrt(q) : 0;
            const double a = (dFace + e.Py) * pi / 180;
            ex[k] = g * cos(a);
            ey[k] = g * sin(a);
            bOk = bOk && std::isfinite(ex[k]) && std::isfinite(ey[k]);
        }
        const double dx = ex[1] - ex[0], dy = ey[1] - ey[0];
        const double dLen = sqrt(dx * dx + dy * dy);
        if (!bOk || !(dLen >= 1.0))
            continue;
        const double mx = (ex[0] + ex[1]) / 2, my = (ey[0] + ey[1]) / 2;
        const double dDir = atan2(dy, dx) * 180 / pi;
        int iBest = -1, iClose = 0;
        double dBestAng = 0;
        for (int f = 0; f < iField; f++) {
            // Direction error, folded onto a line's two directions.
            double d = NormalizeAng(dDir - (field[f].bAlongX ? 0 : 90));
            if (d > 90)
                d -= 180;
            if (d < -90)
                d += 180;
            const double dAcross = field[f].bAlongX ? vPos.Vy + my : vPos.Vx + mx;
            const double dAlong = field[f].bAlongX ? vPos.Vx + mx : vPos.Vy + my;
            const double dOff = dAcross - field[f].dAt;
            if (fabs(d) >= 12 || fabs(dOff) >= 0.8 || dAlong < field[f].dFrom - 1 || dAlong > field[f].dTo + 1)
                continue;
            iClose++;
            iBest = f;
            dBestAng = d;
        }
        if (iClose != 1)
            continue;
        LineMatch& m = matches[iNum++];
        m.bAlongX = field[iBest].bAlongX;
        m.dCoord = field[iBest].dAt - (m.bAlongX ? my : mx);
        m.dAngErr = dBestAng;
        m.dWeight = dLen;
    }
    return iNum;
}

// The coordinates the matched lines fix: x from lines across the length, y
// from lines along it, each the weighted mean; a coordinate no line fixes
// stays.
Vector WorldModel::PosFromLines(const Vector& vPos, const LineMatch matches[], int iNum)
{
    double sx = 0, wx = 0, sy = 0, wy = 0;
    for (int i = 0; i < iNum; i++) {
        if (matches[i].bAlongX) {
            sy += matches[i].dWeight * matches[i].dCoord;
            wy += matches[i].dWeight;
        } else {
            sx += matches[i].dWeight * matches[i].dCoord;
            wx += matches[i].dWeight;
        }
    }
    return Vector(wx > 0 ? sx / wx : vPos.Vx, wy > 0 ? sy / wy : vPos.Vy, vPos.Vz);
}

// Fewer than two landmarks in view: the field lines in view refine the pose.
// With one landmark the position stays at its measured ground distance from
// it (on that circle) and the lines fix where on the circle; the heading
// follows from the landmark's bearing. With none the lines' directions
// correct the kept heading (written to dFace) and the lines fix the
// coordinates they cross. A refinement of more than 1 m or 15 degrees is not
// trusted. False when nothing was refined.
bool WorldModel::RefineWithLines(int iFlag, double& dFace)
{
    if (SenseParse.m_iLineNum == 0)
        return false;
    LineMatch matches[MsgParse::kMaxLines];
    const Vector vStart = m_vSelfPos;
    Vector vPos = m_vSelfPos;
    double dAng = m_dFaceAng;
    if (iFlag < 0) {
        int n = MatchSeenLines(vPos, dAng, matches);
        if (n == 0)
            return false;
        double se = 0, sw = 0;
        for (int i = 0; i < n; i++) {
            se += matches[i].dWeight * matches[i].dAngErr;
            sw += matches[i].dWeight;
        }
        dAng = NormalizeAng(dAng - se / sw);
        n = MatchSeenLines(vPos, dAng, matches);
        if (n == 0)
            return false;
        vPos = PosFromLines(vPos, matches, n);
    } else {
        const Vector f = m_vFlagPos[iFlag];
        const double r = GroundDistToFlag(iFlag, CameraHeightInBand(vPos.Vz));
        bool bAny = false;
        for (int k = 0; k < 3; k++) {
            dAng = NormalizeAng((f - vPos).GetXYAngle() - SenseParse.m_PolFlagPos[iFlag].PolPos.Py);
            const int n = MatchSeenLines(vPos, dAng, matches);
            if (n == 0)
                break;
            bAny = true;
            Vector u = PosFromLines(vPos, matches, n) - f;
            u.Vz = 0;
            const double m = u.GetMod();
            if (!(m > 0))
                return false;
            vPos.Vx = f.Vx + u.Vx / m * r;
            vPos.Vy = f.Vy + u.Vy / m * r;
        }
        if (!bAny)
            return false;
        dAng = NormalizeAng((f - vPos).GetXYAngle() - SenseParse.m_PolFlagPos[iFlag].PolPos.Py);
    }
    Vector vMove = vPos - vStart;
    vMove.Vz = 0;
    if (!IsFiniteVector(vPos) || !std::isfinite(dAng) || vMove.GetMod() > 1.0
        || fabs(NormalizeAng(dAng - m_dFaceAng)) > 15)
        return false;
    m_vSelfPos = vPos;
    dFace = dAng;
    return true;
}

int WorldModel::FirstSeenFlag()
{
    for (int i = 0; i < 8; i++)
        if (SenseParse.m_PolFlagPos[i].bCanSee)
            return i;
    return -1;
}

// The camera of a falling or kicking robot is far from level: the heights
// its vertical angles give lie outside the band of a robot on its feet by more
// than 15 degrees of tilt at the landmarks' distance (walking tilts it by 4
// degrees, rarely 10). The height and distance are weighted as in the fit.
bool WorldModel::IsCameraFarFromLevel()
{
    double dW = 0, dZ = 0, dD = 0;
    for (int i = 0; i < 8; i++) {
        const PolPosInfo& f = SenseParse.m_PolFlagPos[i];
        if (!f.bCanSee || !(f.PolPos.Px > 0) || !std::isfinite(f.PolPos.Px) || !std::isfinite(f.PolPos.Pz))
            continue;
        const double w = 1 / squ(f.PolPos.Px);
        dW += w;
        dZ += w * (m_vFlagPos[i].Vz - f.PolPos.Px * sin(f.PolPos.Pz * pi / 180));
        dD += w * f.PolPos.Px;
    }
    if (!(dW > 0) || !std::isfinite(dW))
        return false;
    const double z = dZ / dW;
    return fabs(z - CameraHeightInBand(z)) > tan(15 * pi / 180) * (dD / dW);
}

// All eight landmarks in view (or no vision yet): the specified rule. A
// partial view uses the latest vision data alone: two or more landmarks fix
// position, height and heading together; one moves the kept position to its
// distance; none keeps the pose. While a fall is recorded, or while the
// camera is far from level, the pose stays: the camera looks at the sky or
// the grass, and no tilt is compensated.
void WorldModel::Location()
{
    m_bFaceFromFit = false;
    m_bViewTilted = false;
    // A fall, or the referee outside play-on, may move the robot: the kept
    // pose counts only once two or more landmarks (or all eight) fix it again.
    if (m_FallState != FALL_NONE || PlacementsMayHaveMoved())
        m_bPoseConfirmed = false;
    if (!IsViewPartial()) {
        LocateFromAllFlags();
        m_bPoseConfirmed = true;
        m_dPoseFixedAt = m_dServerTime;
        return;
    }
    m_bViewTilted = IsCameraFarFromLevel();
    if (m_FallState != FALL_NONE || m_bViewTilted)
        return;
    if (SeenFlagCount() >= 2 && LocateFromSeenFlags(m_dFitFaceAng)) {
        m_bFaceFromFit = true;
        m_bPoseConfirmed = true;
        m_dPoseFixedAt = m_dServerTime;
        return;
    }
    const int iFlag = FirstSeenFlag();
    if (SeenFlagCount() == 1 && iFlag >= 0) {
        LocateFromOneFlag(iFlag);
        double dFace = 0;
        RefineWithLines(iFlag, dFace);
    } else if (SeenFlagCount() == 0 && RefineWithLines(-1, m_dFitFaceAng)) {
        m_bFaceFromFit = true;
    }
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
    // Profile: a fix by two or more landmarks is taken at once. Seen only
    // now and then (near a side line one landmark is in view most of the
    // time), such fixes never made six in a row, and a kept pose metres off
    // stayed so, moved on by the one landmark's distance.
    const bool bFix = m_bMatchStyle && m_bFaceFromFit;
    if (dDeltaMod < 0.8 || iErrNum_SelfPos > 5 || bFix) {
        // A jump kept up for six estimates: the robot was moved. Under the
        // play profile the kept ball counts only once it is seen again.
        if (dDeltaMod >= 0.8 && m_bMatchStyle)
            m_bBallConfirmed = false;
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
    if (!IsViewPartial()) {
        m_dFaceAng = GetFaceAngInGlobalEx();
        m_dBodyAng = GetBodyAng(m_dFaceAng);
        return;
    }
    // Partial view: the fitted heading; with one landmark the heading from
    // the position and its bearing; with none, fallen or tilted, it stays.
    if (m_FallState != FALL_NONE || m_bViewTilted)
        return;
    if (m_bFaceFromFit) {
        m_dFaceAng = m_dFitFaceAng;
    } else {
        const int iFlag = FirstSeenFlag();
        if (SeenFlagCount() != 1 || iFlag < 0)
            return;
        const double e = GetFaceAngInGlobal(iFlag);
        if (!std::isfinite(e))
            return;
        m_dFaceAng = e;
    }
    m_dBodyAng = GetBodyAng(m_dFaceAng);
}

void WorldModel::UpdatePlayerPos()
{
    for (int i = 0; i < 11; i++) {
        // A sighting that cannot be placed (numbers too large) counts as no sighting.
        bool bPlaced = false;
        // The robot's own lower arms are seen as a teammate of its own
        // number; its own entry is its own position.
        if (SenseParse.m_TeamMate[i].bCanSee && i != m_iUnum - 1) {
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

namespace {
// The referee's spots for a corner kick (on the goal line, inside the goal
// area's width) and a goal kick, in the team frame of the side they belong
// to: measured on the server, they are the same in every game.
const double kCornerSpotX = 14.958;
const double kCornerSpotY = 5.483;
const double kGoalKickSpotX = 14;
const double kSpotSeenWithin = 1.5;
} // namespace

bool WorldModel::SetPlaySpot(Vector& vSpot)
{
    if (!IsCornerKick() && !IsGoalKick())
        return false;
    // The ball in this cycle's view, placed through the own pose.
    Vector P;
    bool bSeen = SenseParse.m_PolBallPos.bCanSee && m_FallState == FALL_NONE && !m_bViewTilted;
    if (bSeen) {
        P = GetObjPos(SenseParse.m_PolBallPos.PolPos);
        bSeen = IsFiniteVector(P);
    }
    if (IsCornerKick()) {
        // The side is that of the ball as it went out, taken as the mode begins.
        if (m_sPlayMode != m_sPrevPlayMode)
            m_dSpotSide = m_vBallPos.Vy < 0 ? -1 : 1;
        const double x = IsCornerKickUs() ? kCornerSpotX : -kCornerSpotX;
        // A ball seen at the other spot tells the side (the kept ball may be
        // old, e.g. for a robot that did not see it go out).
        if (bSeen && std::hypot(P.Vx - x, P.Vy + m_dSpotSide * kCornerSpotY) < kSpotSeenWithin)
            m_dSpotSide = -m_dSpotSide;
        vSpot = Vector(x, m_dSpotSide * kCornerSpotY, m_vBallPos.Vz);
    } else {
        vSpot = Vector(IsGoalKickUs() ? -kGoalKickSpotX : kGoalKickSpotX, 0, m_vBallPos.Vz);
    }
    // A ball seen near the spot is taken as seen: the line-up works from the
    // ball's place relative to the robot, and the spot, put into the robot's
    // frame through its own pose estimate, is off by that estimate's error
    // (near a corner few landmarks are in view).
    if (bSeen && std::hypot(P.Vx - vSpot.Vx, P.Vy - vSpot.Vy) < kSpotSeenWithin)
        vSpot = Vector(P.Vx, P.Vy, vSpot.Vz);
    return true;
}

void WorldModel::UpdateBallPos()
{
    // Profile: at a corner or goal kick the referee puts the ball on its spot
    // and holds it there until it is played, so the spot is the ball's
    // place, seen or not (a robot facing away knows where to go).
    Vector vSpot;
    if (m_bMatchStyle && SetPlaySpot(vSpot)) {
        m_vBallPos = vSpot;
        VecPosInfo sample;
        BallPosQ.getLast(sample);
        sample.vPos = vSpot;
        sample.dTime = m_dServerTime;
        BallPosQ.enQueueEx(sample);
        iErrNum_BallPos = 0;
        m_bBallConfirmed = true;
        return;
    }
    // A fall may move the ball (the robot falls onto it or kicks it as it
    // goes down), and so may the referee outside play-on: its kept position
    // counts only once it is seen again.
    if (m_FallState != FALL_NONE || PlacementsMayHaveMoved())
        m_bBallConfirmed = false;
    const bool bWasLost = !m_bBallConfirmed;
    if (m_FallState == FALL_NONE && SenseParse.m_PolBallPos.bCanSee && !m_bViewTilted)
        m_bBallConfirmed = true;

    // Only a ball in the latest vision data moves the estimate; in a partial
    // view nothing seen while fallen or tilted does (the camera is not level).
    if (m_bHaveSeenVision && !SenseParse.m_PolBallPos.bCanSee)
        return;
    if (IsViewPartial() && (m_FallState != FALL_NONE || m_bViewTilted))
        return;
    const Vector P = GetObjPos(SenseParse.m_PolBallPos.PolPos);
    // A ball that cannot be placed is no sample at all: it neither counts as
    // a rejection nor may it be taken after six of them.
    if (!IsFiniteVector(P))
        return;

    if (m_bMatchStyle)
        NoteBallSighting(P);

    VecPosInfo last;
    BallPosQ.getLast(last);
    const double dDeltaMod = (P - last.vPos).GetMod();
    // Profile: a ball seen again after it was lost is taken at once; it
    // may well have been moved (by the referee, or by a fall).
    if (dDeltaMod < 0.5 || iErrNum_BallPos > 5 || (m_bMatchStyle && bWasLost)) {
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

void WorldModel::NoteBallSighting(const Vector& vPos)
{
    if (m_iBallSeenNum > 0 && m_aBallSeen[(m_iBallSeenNext + kBallSightings - 1) % kBallSightings].dTime == m_dServerTime)
        return;
    VecPosInfo& v = m_aBallSeen[m_iBallSeenNext];
    v.vPos = vPos;
    v.dTime = m_dServerTime;
    v.bValid = true;
    m_iBallSeenNext = (m_iBallSeenNext + 1) % kBallSightings;
    m_iBallSeenNum = std::min(m_iBallSeenNum + 1, kBallSightings);
}

bool WorldModel::RecentBallMotion(Vector& vPos, Vector& vVel, double dSpan)
{
    const double kMaxBallSpeed = 15; // m/s
    // A least-squares line through the sightings of the last dSpan seconds,
    // at least three, each a straight move of the ball.
    double st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0;
    int n = 0;
    const VecPosInfo* newest = nullptr;
    const VecPosInfo* later = nullptr;
    for (int k = 0; k < m_iBallSeenNum; ++k) {
        const VecPosInfo& v = m_aBallSeen[(m_iBallSeenNext + kBallSightings - 1 - k) % kBallSightings];
        const double t = v.dTime - m_dServerTime;
        if (t < -dSpan)
            break;
        // A step faster than any kick: the ball was placed anew, and what came before is another track.
        if (later && (later->vPos - v.vPos).GetMod() > kMaxBallSpeed * (later->dTime - v.dTime) + 0.1)
            break;
        later = &v;
        if (!newest)
            newest = &v;
        st += t, sx += v.vPos.Vx, sy += v.vPos.Vy;
        stt += t * t, stx += t * v.vPos.Vx, sty += t * v.vPos.Vy;
        ++n;
    }
    const double d = n * stt - st * st;
    if (n < 3 || d < 1e-12)
        return false;
    vVel = Vector((n * stx - st * sx) / d, (n * sty - st * sy) / d, 0);
    vPos = newest->vPos + vVel * (m_dServerTime - newest->dTime);
    vPos.Vz = newest->vPos.Vz;
    return true;
}

namespace {
// A kept ball this far inside the camera's horizontal half cone (degrees),
// missing from this many vision messages in a row, is not where it was kept.
const double kBallViewHalfAngle = 45;
const int kBallMissedViews = 4;
} // namespace

void WorldModel::CheckBallMissingFromView()
{
    if (!SenseParse.m_bThisCycleHaveSeeInfo || m_FallState != FALL_NONE || m_bViewTilted)
        return;
    if (SenseParse.m_PolBallPos.bCanSee) {
        m_iBallMissedViews = 0;
        return;
    }
    const double dx = m_vBallPos.Vx - m_vSelfPos.Vx, dy = m_vBallPos.Vy - m_vSelfPos.Vy;
    const double a = NormalizeDegrees(atan2(dy, dx) * 180 / pi - m_dFaceAng);
    if (hypot(dx, dy) > 0.3 && fabs(a) < kBallViewHalfAngle) {
        if (++m_iBallMissedViews < kBallMissedViews)
            return;
        m_iBallMissedViews = 0;
        // At a corner or goal kick the referee holds the ball on its spot:
        // it stays known (a lost ball here flickered back every cycle and
        // stopped every walk). A corner's ball missing from the spot in view
        // lies on the other one.
        if (IsCornerKick() || IsGoalKick()) {
            if (IsCornerKick()) {
                m_dSpotSide = -m_dSpotSide;
                m_vBallPos.Vy = -m_vBallPos.Vy;
            }
            return;
        }
        m_bBallConfirmed = false;
    } else {
        m_iBallMissedViews = 0;
    }
}

// The ball has not been in view since the robot last fell or play last
// paused, so its kept position may be wrong. An all-round view shows it in
// the first vision data after getting up.
bool WorldModel::IsBallLost()
{
    return !m_bBallConfirmed;
}

// Likewise the own pose: no two landmarks have fixed it since then (with one
// landmark or none the kept pose may be metres off after the referee moved
// the robot).
bool WorldModel::IsPoseLost()
{
    return !m_bPoseConfirmed;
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

// The seen direction (horizontal and vertical angle, degrees) of a camera
// pitched down by dDownDeg, turned into that of a camera at the same heading
// held level: the rotation about the camera's left axis undone.
Polar LevelPolar(const Polar& p, double dDownDeg)
{
    const double h = p.Py * pi / 180, v = p.Pz * pi / 180, t = dDownDeg * pi / 180;
    const double cx = cos(v) * cos(h), cy = cos(v) * sin(h), cz = sin(v);
    const double wx = cx * cos(t) + cz * sin(t);
    const double wz = -cx * sin(t) + cz * cos(t);
    Polar q = p;
    q.Py = atan2(cy, wx) * 180 / pi;
    q.Pz = asin(std::clamp(wz, -1.0, 1.0)) * 180 / pi;
    return q;
}

// The play profile tilts the head: this cycle's vision, seen through the
// pitched camera, is turned into the level-camera directions that the
// localisation and the placement of ball and players expect.
void WorldModel::LevelVisionForHeadPitch()
{
    if (!SenseParse.m_bThisCycleHaveSeeInfo)
        return;
    const double dDown = -kHeadPitchSign * SenseParse.m_HJ[JID_HEAD_2].fAngle;
    if (fabs(dDown) < 0.5 || !std::isfinite(dDown))
        return;
    auto level = [dDown](Polar& p) {
        if (std::isfinite(p.Py) && std::isfinite(p.Pz))
            p = LevelPolar(p, dDown);
    };
    for (PolPosInfo& f : SenseParse.m_PolFlagPos)
        if (f.bCanSee) level(f.PolPos);
    if (SenseParse.m_PolBallPos.bCanSee) level(SenseParse.m_PolBallPos.PolPos);
    for (int i = 0; i < 11; i++) {
        if (SenseParse.m_TeamMate[i].bCanSee) level(SenseParse.m_TeamMate[i].PolPos);
        if (SenseParse.m_Opponent[i].bCanSee) level(SenseParse.m_Opponent[i].PolPos);
    }
    for (int i = 0; i < SenseParse.m_iLineNum && i < MsgParse::kMaxLines; i++) {
        level(SenseParse.m_PolLine[i][0]);
        level(SenseParse.m_PolLine[i][1]);
    }
}
