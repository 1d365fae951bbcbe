// World model store: construction, the per-cycle update, score keeping,
// play-mode predicates, accessors and fall detection.
#include "worldmodel.h"

#include <cmath>
#include <iostream>

using namespace std;

WorldModel::WorldModel()
    : m_vSelfPos(0, 0, 0),
      m_dFaceAng(0),
      m_dBodyAng(0),
      m_dStandHeight(0.37),
      m_vBeamPos(-1, -0.5, 180),
      m_vBallPos(0, 0, 0),
      m_FallState(FALL_NONE),
      m_bIsKicking(false),
      m_dFieldLength(30),
      m_dFieldWidth(20),
      m_dGoalWidth(2.1),
      m_dGoalHeight(0.6),
      m_sTeamName("PELK2013"),
      m_iUnum(0),
      m_iCmdUnum(0),
      m_bIsLeft(true),
      m_dBallRadius(0.042),
      m_dBallMass(0.026),
      m_dServerTime(0),
      m_dGameTime(0),
      m_sOppTeamName("UNKNOWTEAM"),
      m_sPlayMode(""),
      m_iMyScore(0),
      m_iOppScore(0),
      m_vOppGoalPos(15, 0, 0),
      m_vMyGoalPos(-m_dFieldLength / 2, 0, 0),
      m_CmdType(CMD_NONE),
      m_bSteadyKick(false),
      m_iRobotType(-1),
      m_bSync(false),
      m_bFastGait(false),
      m_bMatchStyle(false),
      m_bHaveSeenVision(false),
      m_bFaceFromFit(false),
      m_dFitFaceAng(0),
      m_bViewTilted(false),
      m_bBallConfirmed(true),
      m_bPoseConfirmed(true),
      m_dSpotSide(1),
      bUpdated(false),
      iErrNum_SelfPos(0),
      iErrNum_BallPos(0),
      iNumX(0),
      iNumY(0),
      iLastSignX(0),
      iLastSignY(0),
      iNum_L(0),
      iNum_R(0),
      iNum_C(0),
      sr1(FALL_NONE),
      sr2(FALL_NONE)
{
    for (int i = 0; i < 8; i++)
        m_vFlagPos[i] = Vector(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Per-cycle update

void WorldModel::UpdateAll()
{
    if (m_bMatchStyle)
        LevelVisionForHeadPitch();
    UpdateBasicInfo();
    UpdateScore();
    UpdateSelfPos();
    UpdateAngle();
    UpdatePlayerPos();
    UpdateBallPos();
    if (m_bMatchStyle)
        CheckBallMissingFromView();
    // A kick shakes the body; its motion would look like a fall.
    if (!m_bIsKicking)
        UpdateFallState(0);
    if (m_bMatchStyle)
        CheckLyingByAccelerometer();
    if (m_sPlayMode != m_sPrevPlayMode)
        m_dPlayModeSince = m_dServerTime;
    m_sPrevPlayMode = m_sPlayMode;
    UpdateHearMsg();
}

void WorldModel::UpdateBasicInfo()
{
    // Uniform number and side are fixed by the first message that names them.
    if (m_iUnum == 0 && SenseParse.m_iUnum > 0) {
        m_iUnum = SenseParse.m_iUnum;
        m_bIsLeft = SenseParse.m_bIsLeft;
        InitFlagPos();
    }
    if (m_sOppTeamName == "UNKNOWTEAM")
        m_sOppTeamName = SenseParse.m_sOppTeamName;

    if (SenseParse.m_bThisCycleHaveSeeInfo)
        m_bHaveSeenVision = true;

    m_dServerTime = SenseParse.m_dServerTime;
    m_dGameTime = SenseParse.m_dGameTime;
    m_sPlayMode = SenseParse.m_sPlayMode;

    m_Gyro = SenseParse.m_Gyro;
    m_frp_lf = SenseParse.m_frp_lf;
    m_frp_rf = SenseParse.m_frp_rf;
    for (int i = 0; i < 22; i++)
        m_HJ[i] = SenseParse.m_HJ[i];
    m_HJToe[0] = SenseParse.m_HJToe[0];
    m_HJToe[1] = SenseParse.m_HJToe[1];
}

void WorldModel::UpdateScore()
{
    // A goal mode lasts many cycles; count it once.
    if (IsGoalUs()) {
        if (!bUpdated) {
            m_iMyScore++;
            bUpdated = true;
        }
    } else if (IsGoalOpp()) {
        if (!bUpdated) {
            m_iOppScore++;
            bUpdated = true;
        }
    } else {
        bUpdated = false;
    }
}

// ---------------------------------------------------------------------------
// Play modes

bool WorldModel::IsOwnSetPlay()
{
    return IsKickOffUs() || IsKickInUs() || IsCornerKickUs() || IsGoalKickUs() || IsFreeKickUs() ||
           m_sPlayMode == (m_bIsLeft ? "direct_free_kick_left" : "direct_free_kick_right");
}

bool WorldModel::IsOppSetPlay()
{
    return IsKickOffOpp() || IsKickInOpp() || IsCornerKickOpp() || IsGoalKickOpp() || IsFreeKickOpp() ||
           m_sPlayMode == (m_bIsLeft ? "direct_free_kick_right" : "direct_free_kick_left");
}

bool WorldModel::PlacementsMayHaveMoved()
{
    if (IsPlayOn())
        return false;
    if (!m_bMatchStyle)
        return true;
    if (m_sPlayMode == m_sPrevPlayMode)
        return false;
    // At the team's own kick-in, corner, goal kick or free kick the referee
    // moves only the other team's robots out of the way (in 204 own set
    // plays of 3 a side none of the own robots moved, but for two taken off
    // the field after lying), and the ball only onto the line or its spot:
    // pose and ball stay known, and the taker starts at once instead of searching.
    return IsKickOff() || !IsOwnSetPlay();
}

bool WorldModel::IsKickOff()
{
    return m_sPlayMode == "KickOff_Left" || m_sPlayMode == "KickOff_Right";
}

bool WorldModel::IsKickOffUs()
{
    return (m_sPlayMode == "KickOff_Left" && m_bIsLeft) ||
           (m_sPlayMode == "KickOff_Right" && !m_bIsLeft);
}

bool WorldModel::IsKickOffOpp()
{
    return (m_sPlayMode == "KickOff_Right" && m_bIsLeft) ||
           (m_sPlayMode == "KickOff_Left" && !m_bIsLeft);
}

bool WorldModel::IsKickIn()
{
    return m_sPlayMode == "KickIn_Left" || m_sPlayMode == "KickIn_Right";
}

bool WorldModel::IsKickInUs()
{
    return (m_sPlayMode == "KickIn_Left" && m_bIsLeft) ||
           (m_sPlayMode == "KickIn_Right" && !m_bIsLeft);
}

bool WorldModel::IsKickInOpp()
{
    return (m_sPlayMode == "KickIn_Right" && m_bIsLeft) ||
           (m_sPlayMode == "KickIn_Left" && !m_bIsLeft);
}

bool WorldModel::IsCornerKick()
{
    return m_sPlayMode == "corner_kick_left" || m_sPlayMode == "corner_kick_right";
}

bool WorldModel::IsCornerKickUs()
{
    return (m_sPlayMode == "corner_kick_left" && m_bIsLeft) ||
           (m_sPlayMode == "corner_kick_right" && !m_bIsLeft);
}

bool WorldModel::IsCornerKickOpp()
{
    return (m_sPlayMode == "corner_kick_right" && m_bIsLeft) ||
           (m_sPlayMode == "corner_kick_left" && !m_bIsLeft);
}

bool WorldModel::IsGoalKick()
{
    return m_sPlayMode == "goal_kick_left" || m_sPlayMode == "goal_kick_right";
}

bool WorldModel::IsGoalKickUs()
{
    return (m_sPlayMode == "goal_kick_left" && m_bIsLeft) ||
           (m_sPlayMode == "goal_kick_right" && !m_bIsLeft);
}

bool WorldModel::IsGoalKickOpp()
{
    return (m_sPlayMode == "goal_kick_right" && m_bIsLeft) ||
           (m_sPlayMode == "goal_kick_left" && !m_bIsLeft);
}

bool WorldModel::IsFreeKick()
{
    return m_sPlayMode == "free_kick_left" || m_sPlayMode == "free_kick_right";
}

bool WorldModel::IsFreeKickUs()
{
    return (m_sPlayMode == "free_kick_left" && m_bIsLeft) ||
           (m_sPlayMode == "free_kick_right" && !m_bIsLeft);
}

bool WorldModel::IsFreeKickOpp()
{
    return (m_sPlayMode == "free_kick_right" && m_bIsLeft) ||
           (m_sPlayMode == "free_kick_left" && !m_bIsLeft);
}

bool WorldModel::IsOffside()
{
    return m_sPlayMode == "offside_left" || m_sPlayMode == "offside_right";
}

bool WorldModel::IsOffsideUs()
{
    return (m_sPlayMode == "offside_left" && m_bIsLeft) ||
           (m_sPlayMode == "offside_right" && !m_bIsLeft);
}

bool WorldModel::IsOffsideOpp()
{
    return (m_sPlayMode == "offside_right" && m_bIsLeft) ||
           (m_sPlayMode == "offside_left" && !m_bIsLeft);
}

bool WorldModel::IsGoal()
{
    return m_sPlayMode == "Goal_Left" || m_sPlayMode == "Goal_Right";
}

bool WorldModel::IsGoalUs()
{
    return (m_sPlayMode == "Goal_Left" && m_bIsLeft) ||
           (m_sPlayMode == "Goal_Right" && !m_bIsLeft);
}

bool WorldModel::IsGoalOpp()
{
    return (m_sPlayMode == "Goal_Right" && m_bIsLeft) ||
           (m_sPlayMode == "Goal_Left" && !m_bIsLeft);
}

bool WorldModel::IsBeforeKickOff()
{
    return m_sPlayMode == "BeforeKickOff";
}

bool WorldModel::IsPlayOn()
{
    return m_sPlayMode == "PlayOn";
}

bool WorldModel::IsGameOver()
{
    return m_sPlayMode == "GameOver";
}

// ---------------------------------------------------------------------------
// Accessors

void WorldModel::SetTeamName(const string& sTeamName)
{
    m_sTeamName = sTeamName;
    // The parser tells own players from opponents by this name.
    SenseParse.SetTeamName(sTeamName);
}

string WorldModel::GetTeamName() { return m_sTeamName; }

void WorldModel::SetUnum(int iUnum) { m_iUnum = iUnum; }
int WorldModel::GetUnum() { return m_iUnum; }

void WorldModel::SetCmdUnum(int iCmdUnum) { m_iCmdUnum = iCmdUnum; }
int WorldModel::GetCmdUnum() { return m_iCmdUnum; }

void WorldModel::SetBeamPos(double x, double y, double z) { m_vBeamPos = Vector(x, y, z); }
Vector WorldModel::GetBeamPos() { return m_vBeamPos; }

void WorldModel::SetCmdType(CMD_TYPE type) { m_CmdType = type; }
CMD_TYPE WorldModel::GetCmdType() { return m_CmdType; }

double WorldModel::GetServerTime() { return m_dServerTime; }
double WorldModel::GetGameTime() { return m_dGameTime; }

string WorldModel::GetOppTeamName() { return m_sOppTeamName; }
string WorldModel::GetPlayMode() { return m_sPlayMode; }

int WorldModel::GetMyScore() { return m_iMyScore; }
int WorldModel::GetOppScore() { return m_iOppScore; }

Vector WorldModel::GetMyGoalPos() { return m_vMyGoalPos; }

void WorldModel::SetFieldLength(double d) { m_dFieldLength = d; }
double WorldModel::GetFieldLength() { return m_dFieldLength; }
void WorldModel::SetFieldWidth(double d) { m_dFieldWidth = d; }
double WorldModel::GetFieldWidth() { return m_dFieldWidth; }
void WorldModel::SetGoalWidth(double d) { m_dGoalWidth = d; }
double WorldModel::GetGoalWidth() { return m_dGoalWidth; }
void WorldModel::SetGoalHeight(double d) { m_dGoalHeight = d; }
double WorldModel::GetGoalHeight() { return m_dGoalHeight; }

void WorldModel::SetBallRadius(double d) { m_dBallRadius = d; }
double WorldModel::GetBallRadius() { return m_dBallRadius; }
void WorldModel::SetBallMass(double d) { m_dBallMass = d; }
double WorldModel::GetBallMass() { return m_dBallMass; }

// Rounds to i decimals (none for i <= 0); the biased sum is truncated toward
// zero, so negative values round up.
double WorldModel::Round(double dNum, int i)
{
    double m = 1;
    for (int k = 0; k < i; k++)
        m *= 10;
    // trunc gives the integer part without the overflow of an integer cast.
    return trunc(dNum * m + 0.50000001) / m;
}

// ---------------------------------------------------------------------------
// Fall detection

// Evidence step of the gyro detector for a rate magnitude.
static int GyroStepX(double a)
{
    if (a > 130) return 12;
    if (a > 100) return 10;
    if (a > 80) return 7;
    if (a > 65) return 6;
    if (a > 50) return 5;
    if (a > 35) return 4;
    if (a > 20) return 2;
    if (a > 10) return 1;
    return 0;
}

static int GyroStepY(double a)
{
    if (a > 80) return 7;
    return GyroStepX(a);
}

static int SignOf(double v)
{
    if (v > 0) return 1;
    if (v < 0) return -1;
    return 0;
}

// Looks for a sustained rotation in one direction about either gyro axis.
FALLTYPE WorldModel::DetectFallState_GYRO(bool bClear)
{
    if (bClear) {
        iNumX = 0;
        iNumY = 0;
        iLastSignX = 0;
        iLastSignY = 0;
        return m_FallState;
    }

    double X = m_Gyro.dx;
    double Y = m_Gyro.dy;
    int sX = SignOf(X);
    int sY = SignOf(Y);

    if (sX == iLastSignX)
        iNumX += GyroStepX(fabs(X));
    else if (iNumX >= 20)
        iNumX -= 20;
    else
        iNumX = 0;

    if (sY == iLastSignY)
        iNumY += GyroStepY(fabs(Y));
    else if (iNumY >= 20)
        iNumY -= 20;
    else
        iNumY = 0;

    iLastSignX = sX;
    iLastSignY = sY;

    if (iNumX >= 200) {
        if (fabs(X) < 15) {
            // The rotation has come to rest before it was confirmed.
            iNumX -= 15;
        } else {
            iNumX = 0;
            return sX == 1 ? FALL_UP : FALL_DOWN;
        }
    }
    if (iNumY >= 200) {
        if (fabs(Y) < 15) {
            iNumY -= 15;
            return FALL_NONE;
        }
        iNumY = 0;
        return FALL_UP;
    }
    return FALL_NONE;
}

// Looks for a pressure point that stays at the front or the back of both feet,
// or for feet that carry no load.
FALLTYPE WorldModel::CheckIsFall(bool bClear)
{
    const double T = 0.08;
    const double Z = 0.0001;

    if (bClear) {
        iNum_C = 0;
        iNum_L = 0;
        iNum_R = 0;
        LastLFrp = m_frp_lf;
        LastRFrp = m_frp_rf;
        return FALL_NONE;
    }

    if ((m_frp_lf.cy >= T && LastLFrp.cy >= T) || (m_frp_lf.cy <= -T && LastLFrp.cy <= -T)) {
        if (m_frp_lf.cy >= T)
            iNum_L++;
        else
            iNum_L--;
    } else {
        iNum_L = 0;
    }

    if ((m_frp_rf.cy >= T && LastRFrp.cy >= T) || (m_frp_rf.cy <= -T && LastRFrp.cy <= -T)) {
        if (m_frp_rf.cy >= T)
            iNum_R++;
        else
            iNum_R--;
    } else {
        iNum_R = 0;
    }

    if ((fabs(m_frp_rf.dz) < Z || fabs(m_frp_lf.dz) < Z) &&
        (fabs(LastLFrp.dz) < Z || fabs(LastRFrp.dz) < Z))
        iNum_C++;
    else
        iNum_C = 0;

    LastLFrp.cy = m_frp_lf.cy;
    LastLFrp.dz = m_frp_lf.dz;
    LastRFrp.cy = m_frp_rf.cy;
    LastRFrp.dz = m_frp_rf.dz;

    FALLTYPE result = FALL_NONE;
    if (iNum_L >= 50 && iNum_R >= 50) {
        cout << "CheckIsFall_____frp   falldown" << m_dGameTime << "\n";
        result = FALL_DOWN;
    } else if (iNum_L <= -50 && iNum_R <= -50) {
        cout << "CheckIsFall_____frp   fallup" << m_dGameTime << "\n";
        result = FALL_UP;
    } else if (iNum_C >= 40) {
        cout << "CheckIsFall_____frp   fallup    iNum_C" << m_dGameTime << "\n";
        result = FALL_UP;
    } else {
        return FALL_NONE;
    }

    iNum_C = 0;
    iNum_L = 0;
    iNum_R = 0;
    LastLFrp = m_frp_lf;
    LastRFrp = m_frp_rf;
    return result;
}

// iClearType 0: detect; 1: clear the state and both detectors; above 1: clear
// the detectors only.
namespace {
// Gravity along the torso's up axis below this (m/s^2: more than 66 degrees
// from upright) for kLyingCycles cycles in a row: the robot lies.
const double kUprightAcc = 4;
const int kLyingCycles = 25;
} // namespace

void WorldModel::CheckLyingByAccelerometer()
{
    const GyroInfo& a = SenseParse.m_Acc;
    const bool bTilted = a.dz < kUprightAcc && Vector(a.dx, a.dy, a.dz).GetMod() > kUprightAcc;
    m_iTiltedCycles = bTilted ? m_iTiltedCycles + 1 : 0;
    if (m_FallState != FALL_NONE || m_iTiltedCycles < kLyingCycles)
        return;
    // Face up, the torso's forward axis points up and carries gravity's reaction.
    m_FallState = a.dy > 0 ? FALL_UP : FALL_DOWN;
    m_bIsKicking = false;
    cout << "Fall_Acc" << "\n";
}

void WorldModel::UpdateFallState(int iClearType)
{
    if (iClearType >= 1) {
        if (iClearType == 1)
            m_FallState = FALL_NONE;
        sr1 = FALL_NONE;
        sr2 = FALL_NONE;
        CheckIsFall(true);
        DetectFallState_GYRO(true);
        return;
    }

    // A recorded fall stays until the getting-up skill clears it.
    if (m_FallState != FALL_NONE)
        return;

    FALLTYPE a = CheckIsFall(false) != FALL_NONE ? FALL : FALL_NONE;
    FALLTYPE b = DetectFallState_GYRO(false);

    if (sr1 == FALL_NONE)
        sr1 = a;
    if (sr2 == FALL_NONE)
        sr2 = b;

    if (sr1 == FALL && sr2 == FALL_NONE) {
        // Only the feet have noticed: tell front from back by the camera
        // height and the view of the ball, or by the forward rotation.
        if (m_vSelfPos.Vz < 0.15)
            m_FallState = SenseParse.m_PolBallPos.PolPos.Pz > 0 ? FALL_DOWN : FALL_UP;
        else
            m_FallState = m_Gyro.dx > 0 ? FALL_UP : FALL_DOWN;
        cout << "CheckIsFall" << "\n";
        return;
    }

    m_FallState = sr2;
    if (m_FallState == FALL_UP || m_FallState == FALL_DOWN)
        cout << "Fall_Gyro" << "\n";
}
