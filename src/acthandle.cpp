// Joint control slots, the joint command, the beam, and the player of the
// scripted motions (the key frames are in motiontables.cpp).
#include "acthandle.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

#include "connection.h"
#include "motiontables.h"
#include "timer.h"
#include "trace.h"
#include "worldmodel.h"

using namespace std;

namespace {

// Effector names in JointID order.
const char* const kEffectorNames[22] = {"he1",  "he2",  "lae1", "rae1", "lae2", "rae2",
                                        "lae3", "rae3", "lae4", "rae4", "lle1", "rle1",
                                        "lle2", "rle2", "lle3", "rle3", "lle4", "rle4",
                                        "lle5", "rle5", "lle6", "rle6"};

bool IsLegJoint(int iJoint) { return iJoint >= JID_LLEG_1 && iJoint <= JID_RLEG_6; }

// Left joints of arms and legs have even numbers from JID_LARM_1 on, their
// right twins the next odd number.
bool IsRightJoint(int iJoint) { return iJoint >= JID_LARM_1 && iJoint % 2 == 1; }

bool IsRollLegJoint(int iJoint) {
    return iJoint == JID_LLEG_2 || iJoint == JID_RLEG_2 || iJoint == JID_LLEG_6 ||
           iJoint == JID_RLEG_6;
}

// The row as played: joint and target after the variant's parameters and mirroring.
void ResolveRow(const MotionRow& row, const MotionVariant& variant, int& iJoint, double& dTarget) {
    iJoint = row.iJoint;
    dTarget = row.dTarget;
    if (row.iParam >= 0 && row.iParam < static_cast<int>(variant.adParam.size()))
        dTarget = variant.adParam[row.iParam];
    if (variant.bMirror && IsLegJoint(iJoint)) {
        if (IsRollLegJoint(iJoint) && dTarget != 0) dTarget = -dTarget;
        iJoint ^= 1; // exchange with the twin of the other side
    }
}

bool RowApplies(const MotionRow& row, int iArg) {
    switch (row.iCond) {
    case COND_ARG_POSITIVE: return iArg > 0;
    case COND_ARG_NEGATIVE: return iArg < 0;
    case COND_ARG_EQUALS: return iArg == row.iCondArg;
    default: return true;
    }
}

// Applies the end rule to the speed variables; returns the motion's result.
bool ApplyEndRule(const MotionEndRule& end, double* pSpeedL, double* pSpeedR) {
    double* apSpeed[2] = {pSpeedL, pSpeedR != pSpeedL ? pSpeedR : nullptr};
    switch (end.iKind) {
    case END_RAISE:
        for (double* p : apSpeed) {
            if (p == nullptr) continue;
            if (*p < end.dLimit) *p = *p + end.dStep;
            else if (end.bElseLimit) *p = end.dLimit;
        }
        return true;
    case END_LOWER: {
        bool bAllAtFloor = true;
        for (double* p : apSpeed) {
            if (p == nullptr) continue;
            // A step that does not divide the way down stops at the floor: below it the
            // speed would never come back to it, and the motion would never end.
            if (*p > end.dLimit) *p = std::max(*p - end.dStep, end.dLimit);
            if (*p != end.dLimit) bAllAtFloor = false;
        }
        return bAllAtFloor;
    }
    case END_STOP_BACK:
        if (pSpeedL == nullptr || *pSpeedL < end.dLimit) return false;
        *pSpeedL = *pSpeedL - end.dStep;
        return *pSpeedL < end.dFinish;
    default: return true;
    }
}

} // namespace

const char* EffectorName(int iJoint) { return iJoint >= 0 && iJoint < 22 ? kEffectorNames[iJoint] : "?"; }

namespace {

// Writes dValue as %g does (precision 6; std::to_chars in the general form
// is defined as that printf conversion in the "C" locale, and is several
// times faster). Returns one past the last character written.
char* WriteNumber(char* pBuf, char* pEnd, double dValue) {
    return to_chars(pBuf, pEnd, dValue, chars_format::general, 6).ptr;
}

} // namespace

string FormatNumber(double dValue) {
    // %g with the default precision 6 is what a default std::ostream writes.
    char buf[64];
    return string(buf, WriteNumber(buf, buf + sizeof(buf), dValue));
}

ActHandle::ActHandle() {
    for (int i = 0; i < 22; ++i) HJControl[i].sName = kEffectorNames[i];
}

void ActHandle::ClearControl() {
    for (HJCtrl& c : HJControl) {
        c.fAngle = 0;
        c.bCtrled = false;
    }
}

bool ActHandle::AdjustHJ(int iID, double dNewAng, double dSpeed, double dAccurate) {
    double cur = wm.m_HJ[iID].fAngle;
    if (fabs(cur - dNewAng) > dAccurate) {
        HJControl[iID].bCtrled = true;
        HJControl[iID].fAngle = (dNewAng - cur) * dSpeed;
        return false;
    }
    return true;
}

string ActHandle::MakeCommand() {
    string sCmd;
    MakeCommand(sCmd);
    return sCmd;
}

void ActHandle::MakeCommand(string& sCmd) {
    // Appended piece by piece into the caller's text, whose capacity stays
    // from cycle to cycle: no temporaries, no allocation once it is large enough.
    sCmd.clear();
    char buf[64];
    for (HJCtrl& c : HJControl) {
        if (c.bCtrled) {
            c.bChanged = true;
            sCmd += '(';
            sCmd += c.sName;
            sCmd += ' ';
            sCmd.append(buf, WriteNumber(buf, buf + sizeof(buf), c.fAngle));
            sCmd += ')';
        } else if (c.bChanged) {
            sCmd += '(';
            sCmd += c.sName;
            sCmd += " 0)";
            c.bChanged = false;
        }
    }
    // The toes are no part of the motions: held in place, so that the foot stays flat.
    if (wm.m_iRobotType == 4) {
        static const char* const kToeEffectors[2] = {"(lle7 ", "(rle7 "};
        for (int i = 0; i < 2; ++i) {
            sCmd += kToeEffectors[i];
            sCmd.append(buf, WriteNumber(buf, buf + sizeof(buf), (dToeTarget - wm.m_HJToe[i].fAngle) * dToeGain));
            sCmd += ')';
        }
    }
}

bool ActHandle::DoAction(double laj1, double laj2, double laj3, double laj4, double raj1,
                         double raj2, double raj3, double raj4, double llj1, double llj2,
                         double llj3, double llj4, double llj5, double llj6, double rlj1,
                         double rlj2, double rlj3, double rlj4, double rlj5, double rlj6,
                         double speed) {
    const double dTol = 1;
    bool bAllThere = true;
    bAllThere &= AdjustHJ(JID_LARM_1, laj1, speed, dTol);
    bAllThere &= AdjustHJ(JID_RARM_1, raj1, speed, dTol);
    bAllThere &= AdjustHJ(JID_LARM_2, laj2, speed, dTol);
    bAllThere &= AdjustHJ(JID_RARM_2, raj2, speed, dTol);
    bAllThere &= AdjustHJ(JID_LARM_3, laj3, speed, dTol);
    bAllThere &= AdjustHJ(JID_RARM_3, raj3, speed, dTol);
    bAllThere &= AdjustHJ(JID_LARM_4, laj4, speed, dTol);
    bAllThere &= AdjustHJ(JID_RARM_4, raj4, speed, dTol);
    bAllThere &= AdjustHJ(JID_LLEG_1, llj1, speed, dTol);
    bAllThere &= AdjustHJ(JID_RLEG_1, rlj1, speed, dTol);
    bAllThere &= AdjustHJ(JID_LLEG_2, llj2, speed, dTol);
    bAllThere &= AdjustHJ(JID_RLEG_2, rlj2, speed, dTol);
    bAllThere &= AdjustHJ(JID_LLEG_3, llj3, speed, dTol);
    bAllThere &= AdjustHJ(JID_RLEG_3, rlj3, speed, dTol);
    bAllThere &= AdjustHJ(JID_LLEG_4, llj4, speed, dTol);
    bAllThere &= AdjustHJ(JID_RLEG_4, rlj4, speed, dTol);
    bAllThere &= AdjustHJ(JID_LLEG_5, llj5, speed, dTol);
    bAllThere &= AdjustHJ(JID_RLEG_5, rlj5, speed, dTol);
    bAllThere &= AdjustHJ(JID_LLEG_6, llj6, speed, dTol);
    bAllThere &= AdjustHJ(JID_RLEG_6, rlj6, speed, dTol);
    return bAllThere; // true when every joint of the frame is within tolerance
}

void ActHandle::Beam(Vector vPos) {
    string sMsg = "(beam " + FormatNumber(vPos.Vx) + " " + FormatNumber(vPos.Vy) + " " +
                  FormatNumber(vPos.Vz) + ")";
    if (connection.SendMsg(sMsg)) tracer.NoteBeam(sMsg);
}

bool ActHandle::Beam(Vector vPos, int BeamNum, bool Clear) {
    if (Clear) {
        iBeamedNum = 0;
        return true;
    }
    if (iBeamedNum < BeamNum) {
        Beam(vPos);
        ++iBeamedNum;
        if (iBeamedNum < BeamNum) return false;
    }
    iBeamedNum = 0;
    return true;
}

bool ActHandle::BeamAfterDelay(Vector vPos, int DelayTime, int BeamNum, bool Clear) {
    if (Clear) {
        dTime = 0;
        return true;
    }
    if (fabs(dTime) < 0.001) dTime = wm.GetServerTime() + DelayTime * 0.01;
    if (wm.GetServerTime() < dTime) return false;
    if (!Beam(vPos, BeamNum, false)) return false;
    dTime = 0;
    return true;
}

void ActHandle::ClearAll() {
    Beam(Vector(), 0, true);
    BeamAfterDelay(Vector(), 0, 0, true);
    Walk(0, true);
    WalkBackEx(0, true);
    timer.ClearTimer();
    wm.m_bIsKicking = false;
}

bool ActHandle::PlayMotion(const MotionTable& motion, int iArg, double* pSpeedL, double* pSpeedR) {
    if (motion.bKick) wm.m_bIsKicking = true;
    if (!motion.sCountPrefix.empty()) cout << motion.sCountPrefix << timer.GetTime() << "\n";
    if (!timer.IsTimerRun()) timer.SetTimer(motion.lStart);
    const MotionVariant& variant = SelectVariant(motion, iArg);
    if (!variant.sEveryCallLine.empty()) cout << variant.sEveryCallLine << "\n";

    const long T = timer.GetTime();
    const double dTol = 1;
    const double dScaleL = pSpeedL != nullptr ? *pSpeedL : 1;
    const double dScaleR = pSpeedR != nullptr ? *pSpeedR : dScaleL;

    auto playRow = [&](const MotionRow& row) {
        if (!RowApplies(row, iArg)) return;
        int iJoint;
        double dTarget;
        ResolveRow(row, variant, iJoint, dTarget);
        double dGain = row.dGain;
        if (row.iScale == SCALE_SIDE) dGain = dGain * (IsRightJoint(iJoint) ? dScaleR : dScaleL);
        AdjustHJ(iJoint, dTarget, dGain, dTol);
    };

    for (const MotionRow& row : motion.everyCall) playRow(row);

    for (const MotionFrame& frame : motion.frames) {
        if (T < frame.lFrom || T > frame.lTo) continue;
        if (frame.bWholeBody) {
            double t[22] = {0};
            for (const MotionRow& row : frame.rows) {
                int iJoint;
                double dTarget;
                ResolveRow(row, variant, iJoint, dTarget);
                t[iJoint] = dTarget;
            }
            DoAction(t[JID_LARM_1], t[JID_LARM_2], t[JID_LARM_3], t[JID_LARM_4], t[JID_RARM_1],
                     t[JID_RARM_2], t[JID_RARM_3], t[JID_RARM_4], t[JID_LLEG_1], t[JID_LLEG_2],
                     t[JID_LLEG_3], t[JID_LLEG_4], t[JID_LLEG_5], t[JID_LLEG_6], t[JID_RLEG_1],
                     t[JID_RLEG_2], t[JID_RLEG_3], t[JID_RLEG_4], t[JID_RLEG_5], t[JID_RLEG_6],
                     frame.dGain);
        } else {
            for (const MotionRow& row : frame.rows) playRow(row);
        }
    }

    if (T <= motion.lEnd) return false;

    timer.ClearTimer();
    bool bResult = ApplyEndRule(variant.end, pSpeedL, pSpeedR);
    if (motion.bKick) wm.m_bIsKicking = false;
    if (!motion.sEndLine.empty()) {
        cout << motion.sEndLine;
        if (motion.bEndBodyAng) cout << wm.m_dBodyAng;
        cout << "\n";
    }
    return bResult;
}

// ---- walking gaits -------------------------------------------------------

bool ActHandle::Walk(int iWalkType, bool bClear) {
    if (bClear) {
        Walk_speedL = 10;
        Walk_speedR = 10;
        dWalkTurn = 0;
        dWalkLastCall = -1;
        return true;
    }
    // The fast walk holds its heading (the robot types play the walk as it is).
    const MotionTable& walk = WalkFor(wm.m_iRobotType, wm.m_bFastGait, wm.m_bMatchStyle);
    if (&walk == &Motions().Walk_Fast) iWalkType = HoldWalkHeading(iWalkType);
    return PlayMotion(walk, iWalkType, &Walk_speedL, &Walk_speedR);
}

namespace {

// R becomes R * (rotation by the vector w, radians, in R's own axes): the attitude after the
// torso turned by w in its own frame.
void RotateInBodyFrame(double R[9], double wx, double wy, double wz) {
    const double th = std::sqrt(wx * wx + wy * wy + wz * wz);
    if (th < 1e-12) return;
    const double x = wx / th, y = wy / th, z = wz / th, c = std::cos(th), s = std::sin(th), t = 1 - c;
    const double D[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                         t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                         t * x * z - s * y, t * y * z + s * x, t * z * z + c};
    double N[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) N[3 * i + j] = R[3 * i] * D[j] + R[3 * i + 1] * D[3 + j] + R[3 * i + 2] * D[6 + j];
    std::copy(N, N + 9, R);
}

} // namespace

// The fast walk, going straight, holds the heading it began with: beyond 1 degree of turn it
// leans gently back (argument 2 or -2), beyond 3 degrees firmly (3 or -3; the skills steer it
// with 1 and -1); each lean shakes the gait, so the hold leans no more than it must. The
// heading is taken from the torso's attitude, turned cycle by cycle by all three gyro rates
// (it does not wait for vision): the gait rolls and pitches the torso, and the yaw rate alone,
// summed, read the turn 1 to 1.5 degrees off over 10 s. A steady bias of the yaw rate may be given as parameter
// 0 of the walk's variant (degrees per second). The attitude starts again whenever the caller
// steers or slows the walk, or no call came for more than 0.1 s; a cycle or two missed are
// turned through at the rates read after them.
int ActHandle::HoldWalkHeading(int iWalkType) {
    const double kCycle = 0.02, kTolerance = 1.0, kFirmTurn = 3.0, kMaxGap = 0.1;
    const double dGap = wm.m_dServerTime - dWalkLastCall;
    const bool bFresh = dWalkLastCall < 0 || dGap > kMaxGap + 1e-9 || dGap < 0;
    const bool bSameCycle = !bFresh && dGap == 0; // a second call in one cycle turns nothing
    dWalkLastCall = wm.m_dServerTime;
    if (iWalkType != 0 || bFresh) {
        dWalkTurn = 0;
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(I, I + 9, adWalkAttitude);
        return iWalkType;
    }
    const MotionVariant& v = SelectVariant(Motions().Walk_Fast, 0);
    const double dBias = v.adParam.empty() ? 0 : v.adParam[0];
    const double k = pi / 180 * std::max(kCycle, dGap);
    const GyroInfo& g = wm.m_Gyro;
    if (!bSameCycle && std::isfinite(g.dx) && std::isfinite(g.dy) && std::isfinite(g.dz)) {
        RotateInBodyFrame(adWalkAttitude, g.dx * k, g.dy * k, (g.dz - dBias) * k);
        // The forward axis (body y) seen from where the walk began: left turns positive.
        dWalkTurn = std::atan2(-adWalkAttitude[1], adWalkAttitude[4]) * 180 / pi;
    }
    if (dWalkTurn > kFirmTurn) return -3;
    if (dWalkTurn < -kFirmTurn) return 3;
    if (dWalkTurn > kTolerance) return -2;
    if (dWalkTurn < -kTolerance) return 2;
    return 0;
}

bool ActHandle::WalkSmall() {
    return PlayMotion(Motions().WalkSmall, 0, &WalkSmall_speedL, &WalkSmall_speedR);
}

bool ActHandle::WalkBackEx(int iWalkType, bool bClear) {
    if (bClear) {
        WalkBackEx_speed = 0.1;
        return true;
    }
    switch (iWalkType) {
    case 0: return WalkBack(WalkBackEx_speed);
    case 1: return WalkBackLeft(WalkBackEx_speed);
    case -1: return WalkBackRight(WalkBackEx_speed);
    case 2: return StopWalkBack(WalkBackEx_speed);
    default: return false;
    }
}

bool ActHandle::WalkBack(double& speed) { return PlayMotion(Motions().WalkBack, 0, &speed, nullptr); }

bool ActHandle::WalkBackLeft(double& speed) {
    return PlayMotion(Motions().WalkBackLeft, 0, &speed, nullptr);
}

bool ActHandle::WalkBackRight(double& speed) {
    return PlayMotion(Motions().WalkBackRight, 0, &speed, nullptr);
}

bool ActHandle::StopWalkBack(double& speed) {
    return PlayMotion(Motions().StopWalkBack, 0, &speed, nullptr);
}

bool ActHandle::WalkBackSmall() {
    return PlayMotion(Motions().WalkBackSmall, 0, &WalkBackSmall_speed, nullptr);
}

bool ActHandle::Move(int iType) { return PlayMotion(Motions().Move, iType, nullptr, nullptr); }

bool ActHandle::FootFall() { return PlayMotion(Motions().FootFall, 0, nullptr, nullptr); }

bool ActHandle::StaticWalk() { return PlayMotion(Motions().StaticWalk, 0, nullptr, nullptr); }

bool ActHandle::StaticWalk(int iNum) {
    if (!StaticWalk_bStarted) {
        StaticWalk_i = iNum;
        StaticWalk_bStarted = true;
    }
    cout << StaticWalk_i << "\n";
    if (StaticWalk()) --StaticWalk_i;
    return StaticWalk_i <= 0;
}

bool ActHandle::Step(int i) { return PlayMotion(Motions().Step, i, nullptr, nullptr); }

// ---- turning and squatting -----------------------------------------------

bool ActHandle::TurnLeft(int iType) { return PlayMotion(Motions().TurnLeft, iType, nullptr, nullptr); }

bool ActHandle::TurnRight(int iType) {
    return PlayMotion(ForPlayer(Motions().TurnRight, wm.m_iRobotType, wm.m_bMatchStyle), iType, nullptr, nullptr);
}

bool ActHandle::Squat() { return PlayMotion(Motions().Squat, 0, nullptr, nullptr); }

bool ActHandle::PlaysFastWalk() const {
    return &WalkFor(wm.m_iRobotType, wm.m_bFastGait, wm.m_bMatchStyle) == &Motions().Walk_Fast;
}

bool ActHandle::SquatAfterWalk() {
    return PlayMotion(PlaysFastWalk() ? Motions().Squat_Fast : Motions().Squat, 0, nullptr, nullptr);
}

// ---- kicks -----------------------------------------------------------------

bool ActHandle::KickRight() { return PlayMotion(Motions().KickRight, 0, nullptr, nullptr); }

bool ActHandle::KickLeft() { return PlayMotion(Motions().KickLeft, 0, nullptr, nullptr); }

bool ActHandle::KickSmallRight() { return PlayMotion(Motions().KickSmallRight, 0, nullptr, nullptr); }

bool ActHandle::KickSmallLeft() { return PlayMotion(Motions().KickSmallLeft, 0, nullptr, nullptr); }

bool ActHandle::SteadyKickRight(KickReach iReach) {
    if (iReach == KICK_CLOSE) return PlayMotion(Motions().SteadyKickRight_Close, 0, nullptr, nullptr);
    if (iReach == KICK_MID) return PlayMotion(Motions().SteadyKickRight_Mid, 0, nullptr, nullptr);
    return PlayMotion(ForPlayer(Motions().SteadyKickRight, wm.m_iRobotType, wm.m_bMatchStyle), 0, nullptr, nullptr);
}

bool ActHandle::SteadyKickLeft(KickReach iReach) {
    if (iReach == KICK_CLOSE) return PlayMotion(Motions().SteadyKickLeft_Close, 0, nullptr, nullptr);
    if (iReach == KICK_MID) return PlayMotion(Motions().SteadyKickLeft_Mid, 0, nullptr, nullptr);
    return PlayMotion(ForPlayer(Motions().SteadyKickLeft, wm.m_iRobotType, wm.m_bMatchStyle), 0, nullptr, nullptr);
}

// ---- falling, getting up, catching, diving ---------------------------------

bool ActHandle::PrepareToGetUp() { return PlayMotion(ForRobotType(Motions().PrepareToGetUp, wm.m_iRobotType), 0, nullptr, nullptr); }

bool ActHandle::Climb_FaceDown() { return PlayMotion(ForRobotType(Motions().Climb_FaceDown, wm.m_iRobotType), 0, nullptr, nullptr); }

bool ActHandle::Climb_FaceUp() { return PlayMotion(ForRobotType(Motions().Climb_FaceUp, wm.m_iRobotType), 0, nullptr, nullptr); }

bool ActHandle::Catch(Vector vCatchPos) {
    (void)vCatchPos; // the crouch is the same wherever the ball is expected
    return PlayMotion(Motions().Catch, 0, nullptr, nullptr);
}

bool ActHandle::Dive(bool bLeft) {
    const MotionTable& t = bLeft ? Motions().DiveLeft : Motions().DiveRight;
    return PlayMotion(ForRobotType(t, wm.m_iRobotType), 0, nullptr, nullptr);
}

bool ActHandle::FallDownForTest(double speed, bool forward) {
    return PlayMotion(Motions().FallDownForTest, forward ? 1 : 0, &speed, nullptr);
}

bool ActHandle::TestAct() { return PlayMotion(Motions().TestAct, 0, nullptr, nullptr); }
