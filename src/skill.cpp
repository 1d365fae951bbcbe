// Skills: turning and walking to a target, getting up, the ball approach with
// its one-axis steps and kicks, and the micro-adjustment before a kick.
#include "skill.h"

#include <cmath>
#include <iostream>
#include <string>

#include "acthandle.h"
#include "msgparse.h"
#include "timer.h"
#include "worldmodel.h"

using namespace std;

namespace {

const string kWalkToForwardEndLine = string(43, '*') + string(18, ' ');
const string kWalkExEndLine = string(76, '*');
// The play profile's get-up: cycles it waits before it starts, then the
// cycles in a row the gyro must stay below kStillGyro (deg/s), at most kMaxStillWait.
const int kMatchGetUpDelay = 50;
const double kStillGyro = 10;
const int kStillCycles = 10;
const int kMaxStillWait = 100;

// How much sooner a walk to a point begins to end (m): the fast walk slows over ten gait
// cycles and is carried about 1.5 m on (1.52 to 1.62 m from 0.85 m/s in trials), the built-in
// walk over two cycles, a step or so, which its closing distances already hold.
double StopCarry()
{
    // Added to the distances in WalkToForward and WalkToForwardEx. WalkToForward, for example,
    // begins to end below 0.6 m with the built-in walk and below 2.0 m with the fast one.
    return ACT.PlaysFastWalk() ? 1.4 : 0;
}

// Direction of the step the heading error asks for: 1 steers left, -1 right.
int SteerType(double d, double dLimit)
{
    // The limits themselves still count as straight: with dLimit 10, an error of 12 gives 1, while
    // 10 and -10 give 0.
    if (d > dLimit) return 1;
    if (d < -dLimit) return -1;
    return 0;
}

} // namespace

// ===================== Turning and walking to a target =====================

double Skill::NormalizeAng(double& dAng)
{
    // The caller's variable is changed in place as well as returned; the callers here rely on the
    // change and ignore the result.
    dAng = NormalizeDegrees(dAng);
    return dAng;
}

// Turns on the spot to an absolute heading, one call per cycle, and returns true once when done.
// With an error of 60 degrees to the left it makes two small steps, then large ones while 10
// degrees or more remain, then small ones. The state lasts between calls, so a caller that drops a
// turn halfway must clear it before starting another.
bool Skill::TurnTo(double dBodyAngle, bool bClear)
{
    TurnToState& s = m_TurnTo;
    if (bClear) {
        s.bFirstCheckOver = false;
        s.bFirstTurnOver = false;
        s.bLastTurn = false;
        s.bUseSmallTurn = true;
        s.bTurnOnceOver = true;
        return true;
    }

    double d = dBodyAngle - wm.m_dBodyAng;
    NormalizeAng(d);
    const double ad = fabs(d);

    // First check of the episode: decide how many small opening steps to make
    // and whether large steps may follow.
    if (!s.bFirstCheckOver) {
        // Already close enough: nothing is played and no state changes, so the next call makes the
        // first check again.
        if (ad < 3) return true;
        s.iFirstTurnNum = (ad < 8) ? 1 : 2;
        if (ad > 40) s.bUseSmallTurn = false;
        s.bFirstCheckOver = true;
    }

    // A new kind of step is chosen only between steps.
    if (s.bTurnOnceOver) {
        if (!s.bFirstTurnOver && s.iFirstTurnNum != 0) {
            s.iTurnType = (d > 0) ? 1 : -1;
        } else {
            s.bFirstTurnOver = true;
            if (s.bUseSmallTurn || ad < 10)
                s.iTurnType = (d > 0) ? 1 : -1;
            else
                s.iTurnType = (d > 0) ? 2 : -2;
        }
    }

    switch (s.iTurnType) {
    case 1: s.bTurnOnceOver = ACT.TurnLeft(0); break;
    case 2: s.bTurnOnceOver = ACT.TurnLeft(1); break;
    case -1: s.bTurnOnceOver = ACT.TurnRight(0); break;
    case -2: s.bTurnOnceOver = ACT.TurnRight(1); break;
    default: break;
    }

    bool bDone = false;
    if (s.bTurnOnceOver) {
        // The error is judged only when a step has ended. Below 5 degrees the turn is done; from 5
        // to under 10 one more step is made, and the turn then ends whatever error is left, which
        // keeps it from swinging to and fro around the target.
        if (s.bLastTurn || ad < 5) {
            bDone = true;
        } else {
            if (ad < 10) s.bLastTurn = true;
            s.iFirstTurnNum -= 1;
        }
    }
    if (!bDone) return false;

    // Back to the values a clear sets, so the next call opens a new episode. bTurnOnceOver must be
    // true, or no kind of step would be chosen for it.
    s.bFirstCheckOver = false;
    s.bFirstTurnOver = false;
    s.bLastTurn = false;
    s.bUseSmallTurn = true;
    s.bTurnOnceOver = true;
    return true;
}

// A turn followed by a squat. bTurnOver stays set during the squat, so the heading is not checked
// again until both are finished and the next call starts over.
bool Skill::TurnToForDynamicWalk(double dBodyAngle, bool bClear)
{
    TurnToForDynamicWalkState& s = m_TurnToForDynamicWalk;
    if (bClear) {
        s.bTurnOver = false;
        s.bSquatOver = true;
        return true;
    }
    if (!s.bTurnOver) {
        s.bTurnOver = TurnTo(dBodyAngle, false);
        if (!s.bTurnOver) return false;
    }
    if (ACT.Squat()) {
        s.bTurnOver = false;
        return true;
    }
    return false;
}

// Walks to a point over many calls and returns true once, after the robot has stopped and
// squatted. Distance and direction are measured afresh on each call, while the phase is kept in
// m_WalkToForward: approach, closing steps, slowing step, squat. A clear skips all phases and goes
// straight to the reset at the end.
bool Skill::WalkToForward(Vector vTargetPos, bool bClear)
{
    WalkToForwardState& s = m_WalkToForward;

    Vector vDisp = vTargetPos - wm.m_vSelfPos;
    vDisp.Vz = 0;
    const double a = vDisp.GetXYAngle();
    double d = a - wm.m_dBodyAng;
    NormalizeAng(d);
    const double r = vDisp.GetMod();

    bool bFinish = bClear;

    // Approach: check, turn, settle, walk with steering.
    if (!bFinish && !s.bNeedEnd && !s.bDoLastAct) {
        // Looked at only between steps. Within 0.08 m the target counts as reached and the walk
        // ends without closing steps; otherwise an error above 20 degrees orders a turn on the
        // spot, and a smaller one is left to the steering.
        if (s.bNeedCheckTurn && s.bWalkOnceOver) {
            if (r < 0.08) {
                bFinish = true;
            } else {
                if (fabs(d) > 20) {
                    s.bNeedTurn = true;
                    s.bTurnOver = false;
                }
                s.bNeedCheckTurn = false;
            }
        }
        if (!bFinish) {
            if (s.bNeedTurn && !s.bTurnOver) {
                s.bTurnOver = TurnTo(a, false);
                if (s.bTurnOver) {
                    s.bNeedTurn = false;
                    s.bNeedDelay = true;
                    s.bDelayOver = false;
                }
                return false;
            }
            // After a turn the robot squats before it walks, and the walk waits here until that
            // squat is over.
            if (s.bNeedDelay && !s.bDelayOver) {
                s.bDelayOver = ACT.Squat();
                if (s.bDelayOver) s.bNeedDelay = false;
                return false;
            }
            // Carries on the stop begun below until it is complete, then asks for a new check,
            // which decides from the current heading whether a turn is still needed.
            if (s.bStopFirst) {
                if (!WalkForwardStop(false)) return false;
                s.bStopFirst = false;
                s.bWalked = false;
                s.bNeedCheckTurn = true;
                return false;
            }
            // Walking is broken off above 30 degrees, but the check that follows turns from 20 on.
            // An error that falls from 31 to 28 in between therefore still leads to a turn.
            if (fabs(d) > 30 && s.bWalkOnceOver) {
                // Under the profile a walk is stopped before it turns again: a
                // turn straight out of walking steps fell in one of five cases
                // in team play, against one in forty after a squat.
                if (wm.m_bMatchStyle && s.bWalked) {
                    s.bStopFirst = true;
                    // The clear drops what an earlier stop may have left behind, and the second
                    // call starts the slowing step in this same cycle.
                    WalkForwardStop(true);
                    WalkForwardStop(false);
                    return false;
                }
                s.bNeedCheckTurn = true;
                return false;
            }
            s.bWalked = true;
            s.bWalkOnceOver = ACT.Walk(SteerType(d, 10), false);
            // From here on the steering ends: the closing steps go straight ahead.
            if (r < 0.6 + StopCarry() && s.bWalkOnceOver) s.bNeedEnd = true;
            return false;
        }
    }

    // Closing steps, their number chosen by the distance left.
    if (!bFinish && s.bNeedEnd && !s.bEndOver) {
        // The number of steps is fixed once, on entering this phase. With 0.5 m left two steps
        // follow, with 0.3 m one, and below 0.2 m none. For the fast walk the carry is taken off
        // first, so 1.9 m also means 0.5 m left.
        if (!s.bCheckLastWalkNum) {
            const double dLeft = r - StopCarry();
            if (dLeft < 0.2)
                s.bEndOver = true;
            else if (dLeft < 0.4)
                s.iLastWalk = 1;
            else if (dLeft < 0.6)
                s.iLastWalk = 2;
            s.bCheckLastWalkNum = true;
        }
        if (s.iLastWalk > 0) s.bLastWalkOver = ACT.Walk(0, false);
        if (s.bLastWalkOver) {
            s.iLastWalk -= 1;
            if (s.iLastWalk <= 0 && s.bLastWalkOver) s.bEndOver = true;
        }
        if (!s.bEndOver) return false;
        s.bDoLastAct = true;
        s.bNeedEnd = false;
    }

    // Stopping: the slowing step, then the squat.
    if (!bFinish && s.bDoLastAct) {
        // bLastActOver keeps the slowing step from being played again on the cycles that the squat
        // takes.
        if (!s.bLastActOver) {
            s.bLastActOver = ACT.Walk(10, false);
            if (!s.bLastActOver) return false;
            s.bSquatOver = false;
        }
        s.bSquatOver = ACT.SquatAfterWalk();
        if (!s.bSquatOver) return false;
        bFinish = true;
    }

    if (!bFinish) return false;

    // Both the skill's state and the walk inside ACT are reset, so the next target starts from the
    // first check with a fresh step.
    s = WalkToForwardState();
    ACT.Walk(0, true);
    cout << kWalkToForwardEndLine << "\n";
    return true;
}

// Ends a walk with the slowing step and then the squat. It takes several cycles, and the caller
// has to keep calling until it returns true; bLastWalkOver remembers which half is running.
bool Skill::WalkForwardStop(bool bClear)
{
    WalkForwardStopState& s = m_WalkForwardStop;
    if (bClear) {
        s.bLastWalkOver = false;
        s.bSquatOver = true;
        return true;
    }
    if (!s.bLastWalkOver) {
        s.bLastWalkOver = ACT.Walk(10, false);
        if (!s.bLastWalkOver) return false;
    }
    if (ACT.SquatAfterWalk()) {
        s.bLastWalkOver = false;
        return true;
    }
    return false;
}

// Walks to vTempPos and ends with a step steered toward dDestinationAng. The order of the blocks
// is the priority: a pending stop comes before everything else, then the last step, then the
// checks, the turn and the ordinary step. Since the flags outlive the call, a stop ordered at the
// end of one call is carried out by the next ones.
bool Skill::WalkToForwardEx(Vector vTargetPos, Vector vTempPos, double dDestinationAng, bool bClear)
{
    (void)vTargetPos; // carried for the caller; the walk aims at vTempPos
    WalkToForwardExState& s = m_WalkToForwardEx;

    Vector vDisp = vTempPos - wm.m_vSelfPos;
    vDisp.Vz = 0;
    const double a = vDisp.GetXYAngle();
    double d = a - wm.m_dBodyAng;
    NormalizeAng(d);
    const double r = vDisp.GetMod();

    bool bFinish = bClear;

    if (!bFinish) {
        // Walk stop, asked for by a re-check, a deviation or the last step.
        if (s.bNeedWalkStop) {
            cout << "WALKSTOP WALKSTOP WALKSTOP WALKSTOP " << "\n";
            s.bWalkStopOver = WalkForwardStop(false);
            if (s.bWalkStopOver) {
                s.bNeedWalkStop = false;
                s.bWalkStopOver = false;
            }
            return false;
        }

        // Last step, steered toward the destination heading.
        if (s.bNeedDoLastWalk) {
            cout << "LASTWALK LASTWALK LASTWALK LASTWALK " << "\n";
            // When the last step ends it orders a stop, which the block above plays on the
            // following calls. Only after that does control come back here with bLastWalkOver set,
            // and the walk is finished.
            if (!s.bLastWalkOver) {
                double e = dDestinationAng - wm.m_dBodyAng;
                NormalizeAng(e);
                s.bLastWalkOver = ACT.Walk(SteerType(e, 5), false);
                if (s.bLastWalkOver) s.bNeedWalkStop = true;
                return false;
            }
            bFinish = true;
        }
    }

    if (!bFinish) {
        // Made once per walk, before its first step. Within 0.08 m the walk ends without moving.
        if (!s.bFirstCheck) {
            if (r < 0.08) {
                bFinish = true;
            } else {
                if (fabs(d) > 20) s.bNeedTurn = true;
                s.bNeedCheckTurn = false;
                s.bFirstCheck = true;
            }
        }
        if (!bFinish && s.bNeedCheckTurn && s.bWalkOnceOver) {
            if (r < 0.08) {
                bFinish = true;
            } else {
                if (fabs(d) > 20) {
                    s.bNeedTurn = true;
                    s.bTurnOver = false;
                    s.bNeedWalkStop = true;
                }
                s.bNeedCheckTurn = false;
            }
        }
    }

    if (!bFinish) {
        if (s.bNeedTurn && !s.bTurnOver) {
            // Farther than 0.3 m away the robot turns toward the point it walks to. Nearer than
            // that the direction to the point changes a lot with small errors of position, so it
            // turns to the final heading instead.
            const double h = (r > 0.3) ? a : dDestinationAng;
            s.bTurnOver = TurnToForDynamicWalk(h, false);
            if (!s.bTurnOver) return false;
            s.bNeedTurn = false;
        }
        if (fabs(d) > 30 && s.bWalkOnceOver) {
            s.bNeedCheckTurn = true;
            s.bNeedWalkStop = true;
            return false;
        }
        cout << "WALK WALK WALK WALK WALK WALK " << "\n";
        s.bWalkOnceOver = ACT.Walk(SteerType(d, 5), false);
        // Below 0.2 m, or 1.6 m with the fast walk, the step just finished was the last ordinary
        // one.
        if (r < 0.2 + StopCarry() && s.bWalkOnceOver) s.bNeedDoLastWalk = true;
        return false;
    }

    s = WalkToForwardExState();
    ACT.Walk(0, true);
    cout << kWalkExEndLine << "\n";
    return true;
}

bool Skill::WalkToForwardEx(Vector vTargetPos, double dDestinationAng)
{
    // Worked out again on every call, so the point aimed at can shift as the robot moves. The
    // state is the one used by the four-argument form, and clearing that form clears this walk
    // too.
    Vector vTempPos = wm.GetTentativePosForOmdiWalk(vTargetPos, dDestinationAng);
    return WalkToForwardEx(vTargetPos, vTempPos, dDestinationAng, false);
}

// The mirror of WalkToForward, walking with the back toward the target. The error d is taken from
// the direction of the back, which is the body heading plus 180. With heading 0 and a target at
// 170 degrees, d is -10.
bool Skill::WalkToBack(Vector vTargetPos, bool bClear)
{
    WalkToBackState& s = m_WalkToBack;

    Vector vDisp = vTargetPos - wm.m_vSelfPos;
    vDisp.Vz = 0;
    const double a = vDisp.GetXYAngle();
    double b = wm.m_dBodyAng + 180;
    NormalizeAng(b);
    double d = a - b;
    NormalizeAng(d);
    const double r = vDisp.GetMod();

    bool bFinish = bClear;

    // Approach with the back leading: check, turn, settle, walk.
    if (!bFinish && !s.bNeedEnd && !s.bDoLastAct) {
        if (s.bNeedCheckTurn && s.bWalkOnceOver) {
            if (r < 0.08) {
                bFinish = true;
            } else {
                if (fabs(d) > 20) {
                    s.bNeedTurn = true;
                    s.bTurnOver = false;
                }
                s.bNeedCheckTurn = false;
            }
        }
        if (!bFinish) {
            if (s.bNeedTurn && !s.bTurnOver) {
                // The sum may leave the usual range of angles; TurnTo normalizes the difference it
                // forms from it.
                s.bTurnOver = TurnTo(a + 180, false);
                if (s.bTurnOver) {
                    s.bNeedTurn = false;
                    s.bNeedDelay = true;
                    s.bDelayOver = false;
                }
                return false;
            }
            if (s.bNeedDelay && !s.bDelayOver) {
                s.bDelayOver = ACT.Squat();
                if (s.bDelayOver) s.bNeedDelay = false;
                return false;
            }
            if (fabs(d) > 30 && s.bWalkOnceOver) {
                s.bNeedCheckTurn = true;
                return false;
            }
            // The kind of step is chosen only between steps, so a running step keeps the type it
            // began with. The signs are the reverse of SteerType: the error of -10 in the example
            // above gives type 1.
            if (s.bWalkOnceOver) {
                if (d > 5)
                    s.iWalkType = -1;
                else if (d < -5)
                    s.iWalkType = 1;
                else
                    s.iWalkType = 0;
            }
            s.bWalkOnceOver = ACT.WalkBackEx(s.iWalkType, false);
            if (r < 0.5 && s.bWalkOnceOver) s.bNeedEnd = true;
            return false;
        }
    }

    // Closing steps.
    if (!bFinish && s.bNeedEnd && !s.bEndOver) {
        // Fixed once, with shorter limits than the forward walk: 0.3 m left gives two straight
        // steps back, 0.2 m gives one, and below 0.1 m none.
        if (!s.bCheckLastWalkNum) {
            if (r < 0.1)
                s.bEndOver = true;
            else if (r < 0.25)
                s.iLastWalk = 1;
            else if (r < 0.4)
                s.iLastWalk = 2;
            s.bCheckLastWalkNum = true;
        }
        if (s.iLastWalk > 0) s.bLastWalkOver = ACT.WalkBackEx(0, false);
        if (s.bLastWalkOver) {
            s.iLastWalk -= 1;
            if (s.iLastWalk <= 0 && s.bLastWalkOver) s.bEndOver = true;
        }
        if (!s.bEndOver) return false;
        s.bDoLastAct = true;
        s.bNeedEnd = false;
    }

    // Stopping.
    if (!bFinish && s.bDoLastAct) {
        // The stop spans several cycles and keeps its progress in its own state, so this line is
        // reached again on each call until it returns true.
        if (!StopWalkBack(false)) return false;
        bFinish = true;
    }

    if (!bFinish) return false;

    s = WalkToBackState();
    ACT.WalkBackEx(0, true);
    cout << kWalkExEndLine << "\n";
    return true;
}

// One closing back step, then a squat. The squat already starts in the cycle in which the back
// step ends, as both tests run in the same call.
bool Skill::StopWalkBack(bool bClear)
{
    StopWalkBackState& s = m_StopWalkBack;
    if (bClear) {
        s.bStep1 = false;
        s.bStep2 = false;
        return true;
    }
    if (!s.bStep1) s.bStep1 = ACT.WalkBackEx(2, false);
    if (s.bStep1 && !s.bStep2) s.bStep2 = ACT.Squat();
    if (s.bStep2) {
        s.bStep1 = false;
        s.bStep2 = false;
        return true;
    }
    return false;
}

// ================================ Getting up ================================

bool Skill::Delay(int iCycle)
{
    // The wait uses the one global timer. The first call starts it, and later calls only read it,
    // so a timer that is already running is taken over with the time it has reached.
    if (!timer.IsTimerRun()) timer.SetTimer(0);
    if (timer.GetTime() < iCycle) return false;
    // Cleared on the way out, so that the next wait starts from zero.
    timer.ClearTimer();
    return true;
}

// Gets a fallen robot up: note how it fell, rest, prepare, then play the climb for that side. It
// returns true once, when the climb has been played to its end. That says nothing about whether
// the robot stands; CheckClimbSucc judges this separately.
bool Skill::ClimbOnGround(bool bClear)
{
    ClimbOnGroundState& s = m_ClimbOnGround;
    if (bClear) {
        // The rest flag survives a clear: a new episode skips a rest already made.
        s.FallType = FALL;
        s.iCheckGyro = 0;
        s.iStill = 0;
        s.iWaited = 0;
        s.bFirstGetFallType = false;
        s.bInitOver = false;
        s.bClimbOver = false;
        s.bSucc = false;
        return true;
    }

    // The fall state is copied once per episode, so a change in wm while the body moves does not
    // switch the climb halfway.
    if (!s.bFirstGetFallType) {
        s.FallType = wm.m_FallState;
        s.bFirstGetFallType = true;
    }

    // The play profile waits 1 s, then until the body lies still (at most 2 s
    // more), not a fixed 3 s; and it climbs a robot face down with the
    // face-down table: the still body's switch to the face-up table below
    // leaves it on the ground.
    if (!s.bDelayOver) {
        s.bDelayOver = Delay(wm.m_bMatchStyle ? kMatchGetUpDelay : 150);
        if (!s.bDelayOver) return false;
    }
    if (wm.m_bMatchStyle && !s.bInitOver) {
        const bool bStill = Vector(wm.m_Gyro.dx, wm.m_Gyro.dy, wm.m_Gyro.dz).GetMod() < kStillGyro;
        // One moving cycle sets the count back to zero, so the still cycles must follow one
        // another without a gap.
        s.iStill = bStill ? s.iStill + 1 : 0;
        // The wait ends at the tenth still cycle in a row or at the hundredth cycle of waiting,
        // whichever comes first. iWaited grows only while the body has not been still for long
        // enough.
        if (s.iStill < kStillCycles && ++s.iWaited < kMaxStillWait) return false;
        // Skips the preparation below, and with it the switch to the face-up climb.
        if (s.FallType == FALL_DOWN) s.bInitOver = true;
    }

    if (!s.bInitOver) {
        if (s.FallType == FALL_DOWN) {
            s.bInitOver = ACT.PrepareToGetUp();
            // A body lying still for long enough is climbed as if face up.
            if (fabs(wm.m_Gyro.dx) < 5) {
                // Counts quiet cycles in total, not in a row: the sixteenth makes the switch. If
                // PrepareToGetUp finishes sooner, the face-down climb is kept.
                s.iCheckGyro += 1;
                if (s.iCheckGyro > 15) {
                    s.bInitOver = true;
                    s.iCheckGyro = 0;
                    s.FallType = FALL_UP;
                }
            }
        } else if (s.FallType == FALL_UP) {
            s.bInitOver = true;
        }
        if (!s.bInitOver) return false;
    }

    if (!s.bClimbOver) {
        s.bClimbOver = (s.FallType == FALL_UP) ? ACT.Climb_FaceUp() : ACT.Climb_FaceDown();
        if (!s.bClimbOver) return false;
    }

    s.bSucc = true;
    // A fresh state also resets the rest flag, which a clear leaves alone, so the next fall gets
    // its own rest.
    s = ClimbOnGroundState();
    wm.UpdateFallState(1);
    return true;
}

// Decides over up to 39 calls whether the robot stands. The return value says that there is a
// verdict, and bSucc says which: true with bSucc false means the climb failed, while false means
// keep calling.
bool Skill::CheckClimbSucc(bool& bSucc, bool bClear)
{
    CheckClimbSuccState& s = m_CheckClimbSucc;
    if (bClear) {
        s = CheckClimbSuccState();
        return true;
    }

    s.iCount += 1;
    // Only the rates about the two horizontal axes count. dz is left out, so turning about the
    // vertical does not pass for wobbling.
    if (Vector(wm.m_Gyro.dx, wm.m_Gyro.dy, 0).GetMod() < 1.5) s.iGYRO_OK += 1;
    const bool bHigh = wm.m_vSelfPos.Vz > 0.25;

    if (s.iCount <= 19) {
        // The early way out: from the sixteenth quiet cycle on, the robot counts as standing as
        // soon as the torso is above 0.25 m.
        if (s.iGYRO_OK > 15) {
            bSucc = bHigh;
            if (bSucc) {
                s = CheckClimbSuccState();
                return true;
            }
        }
        if (bHigh) s.iVz_OK += 1;
        if (s.iCount == 19) {
            // At call 19 the torso must have been high in at least 10 of the calls so far;
            // otherwise the climb is reported as failed without using the rest of the window.
            if (s.iVz_OK <= 9) {
                bSucc = false;
                s = CheckClimbSuccState();
                return true;
            }
            // The quiet cycles are counted anew, so the final verdict rests on calls 20 to 39
            // alone and needs at least 16 quiet ones among those 20.
            s.iGYRO_OK = 0;
        }
        bSucc = false;
        return false;
    }
    if (s.iCount <= 38) {
        bSucc = false;
        return false;
    }
    // End of the window: a verdict of standing, or a new window.
    bSucc = (s.iGYRO_OK > 15 && bHigh);
    s = CheckClimbSuccState();
    if (bSucc) return true;
    bSucc = false;
    return false;
}

// ========================= Ball approach and kicks ==========================

// The steady kicks miss a ball that lies too close ahead of the torso when the kick starts:
// the foot, coming down from the draw-back, meets it from above and it rolls under 1 m. The
// profile's kick misses one 0.19 m ahead or closer, its earlier tuned kick one closer than
// 0.18 m. So the profile plays a kick of its own in each band: 0.1625 to 0.1825 m the kick for
// a close ball, up to 0.2025 m the earlier one (the ball as seen is a few millimetres short of
// the true one).
const double kCloseKickFrom = 0.1625;
const double kCloseKickTo = 0.1825;
const double kMidKickTo = 0.2025;

// The profile's steady kick (standard robot) for a ball dAhead metres ahead of the torso.
static ActHandle::KickReach ProfileKickFor(double dAhead)
{
    // Each band includes its lower end and leaves out its upper one, so 0.1825 belongs to the
    // middle kick alone. A ball at 0.17 m gets the close kick, one at 0.19 m the middle one, and
    // 0.15 m or 0.21 m the general one.
    if (dAhead >= kCloseKickFrom && dAhead < kCloseKickTo) return ActHandle::KICK_CLOSE;
    if (dAhead >= kCloseKickTo && dAhead < kMidKickTo) return ActHandle::KICK_MID;
    return ActHandle::KICK_ANY;
}

// How far the ball lies ahead of the torso, along the body's heading.
static double BallAhead()
{
    // The offset to the ball is projected on the heading, so a sideways offset adds nothing. With
    // heading 90 and the ball 0.2 m farther along y, the result is 0.2, however far it lies along
    // x.
    const Vector d = wm.m_vBallPos - wm.m_vSelfPos;
    const double h = wm.m_dBodyAng * pi / 180;
    return d.Vx * cos(h) + d.Vy * sin(h);
}

// Squats, then kicks, and returns true once the kick has been played. The kick begins in the cycle
// in which the squat ends. The foot is on the side where the ball is seen: a negative Py means the
// right one.
bool Skill::KickBall(bool clear)
{
    KickState& s = m_KickBall;
    if (clear) {
        s = KickState();
        return true;
    }
    if (!s.bStep1) s.bStep1 = ACT.Squat();
    if (s.bStep1 && !s.bStep2) {
        const bool bRight = SenseParse.m_PolBallPos.PolPos.Py < 0;
        if (wm.m_bSteadyKick) {
            // The foot is kept for the whole kick: once struck, the ball may be
            // seen on the other side, and the other foot's frames from the
            // same count throw the robot over.
            if (s.iFoot == 0) {
                // The reach is measured at the same moment as the foot, before the strike moves
                // the ball. Outside the play profile, and for robot types from 1 up, iReach keeps
                // its initial value.
                s.iFoot = bRight ? 1 : 2;
                if (wm.m_bMatchStyle && wm.m_iRobotType <= 0) s.iReach = ProfileKickFor(BallAhead());
            }
            s.bStep2 = s.iFoot == 1 ? ACT.SteadyKickRight(s.iReach) : ACT.SteadyKickLeft(s.iReach);
        } else {
            s.bStep2 = bRight ? ACT.KickRight() : ACT.KickLeft();
        }
    }
    if (s.bStep2) {
        s = KickState();
        return true;
    }
    return false;
}

// The same sequence as KickBall with the small kicks. It has a state of its own, so clearing one
// kick does not disturb the other.
bool Skill::KickBallSmall(bool clear)
{
    KickState& s = m_KickBallSmall;
    if (clear) {
        s = KickState();
        return true;
    }
    if (!s.bStep1) s.bStep1 = ACT.Squat();
    if (s.bStep1 && !s.bStep2)
        s.bStep2 = (SenseParse.m_PolBallPos.PolPos.Py < 0) ? ACT.KickSmallRight() : ACT.KickSmallLeft();
    if (s.bStep2) {
        s = KickState();
        return true;
    }
    return false;
}

// The heading wanted is that of the line from the ball to the target, not from the robot to the
// target. The turn runs on the state of TurnTo, so clearing this skill also clears a turn begun by
// a walk.
bool Skill::TurnToKick(Vector vTarget, bool clear)
{
    cout << "I'm doing TurnToKick" << "\n";
    Vector vKick = vTarget - wm.m_vBallPos;
    vKick.Vz = 0;
    return TurnTo(vKick.GetXYAngle(), clear);
}

// Shared engine of the six one-axis skills. Each call measures one quantity q, tests it against
// the band for the kind, and plays a step in one of two directions until q lies in the band and
// the step has ended. The state belongs to the caller, one per skill, and the return value is true
// once, at the end.
bool Skill::OneAxis(OneAxisKind kind, OneAxisState& s, const Vector& vTarget, bool clear)
{
    switch (kind) {
    case OA_MOVE_TO_KICK: cout << "I'm doing MoveToKick" << "\n"; break;
    case OA_MOVE_OUT_BALL: cout << "I'm doing MoveOutBall" << "\n"; break;
    case OA_STEP_BACK: cout << "I'm doing StepBack" << "\n"; break;
    case OA_MOVE_TO_POS:
        if (!clear) cout << "I'm doing MoveToPos" << "\n";
        break;
    default: break;
    }

    if (clear) {
        s = OneAxisState();
        return true;
    }

    // The measured quantity q, its band and the direction it asks for.
    double q = 0;
    if (kind == OA_MOVE_TO_POS) {
        // The two position skills compare field coordinates directly; the other kinds use the
        // robot's place relative to the ball, as wm.GetMeRelBall gives it for the target.
        q = vTarget.Vy - wm.m_vSelfPos.Vy;
    } else if (kind == OA_STEP_TO_POS) {
        q = vTarget.Vx - wm.m_vSelfPos.Vx;
    } else {
        const Vector vRel = wm.GetMeRelBall(vTarget);
        q = (kind == OA_STEP_TO_KICK || kind == OA_STEP_BACK) ? vRel.Vx : vRel.Vy;
    }

    bool bInBand = false;
    bool bDir1 = false;
    switch (kind) {
    case OA_STEP_TO_KICK:
        // The robot should stand between 0.16 and 0.22 m behind the ball. At q = -0.30 it steps
        // forward, at q = -0.10 back.
        bInBand = (q > -0.22 && q < -0.16);
        bDir1 = (q < -0.22);
        break;
    case OA_MOVE_TO_KICK:
        // There is one band on each side of the kick line, and the middle is not good enough. From
        // q = 0.005 the step leads outward to the positive band and from -0.005 to the negative
        // one, while from beyond 0.06 on either side it leads back in.
        bInBand = (q > 0.01 && q < 0.06) || (q > -0.06 && q < -0.01);
        bDir1 = (q > 0 && q < 0.01) || (q < -0.06);
        break;
    case OA_MOVE_OUT_BALL:
        bInBand = fabs(q) > 0.3;
        bDir1 = (q > 0);
        break;
    case OA_STEP_BACK:
        // Only one direction exists here: type 1 stands for a step back, as the last case of the
        // step switch below shows.
        bInBand = (q < -0.2);
        bDir1 = true;
        break;
    case OA_MOVE_TO_POS:
    case OA_STEP_TO_POS:
        bInBand = fabs(q) < 0.02;
        bDir1 = (q > 0);
        break;
    }

    const bool bHasPause = (kind == OA_STEP_TO_KICK || kind == OA_STEP_TO_POS);
    // The first call of these two kinds plays nothing, and the check of the band waits for the
    // next call.
    if (bHasPause && !s.bFirstCheck && !s.bIsSquatOver) {
        s.bIsSquatOver = true;
        return false;
    }

    if (!s.bFirstCheck) {
        // Already in place: the skill ends without a step.
        if (bInBand) return true;
        s.bFirstCheck = true;
    }

    // A side step that has carried the robot across the kick line is finished first.
    bool bKeepGoing = false;
    if (kind == OA_MOVE_TO_KICK || kind == OA_MOVE_OUT_BALL) {
        // While this holds, neither the band nor the direction is looked at, and the step goes on
        // with the type it has.
        bKeepGoing = !s.bDone && ((s.iMoveType == 2 && q > 0) || (s.iMoveType == 1 && q < 0));
    }

    if (!bKeepGoing) {
        bool bFinish = false;
        // Reaching the band in the middle of a step does not cut the step off. bLastAct lets it
        // run to its end, and the skill finishes even if that end carries q out of the band again.
        if (!s.bLastAct && bInBand) {
            if (s.bDone)
                bFinish = true;
            else
                s.bLastAct = true;
        }
        if (s.bLastAct && s.bDone) bFinish = true;
        if (bFinish) {
            s = OneAxisState();
            return true;
        }
        // Once the last step is marked, its direction is frozen.
        if (!s.bLastAct) s.iMoveType = bDir1 ? 1 : 2;
    }

    bool bStepOver = false;
    switch (kind) {
    case OA_STEP_TO_KICK:
    case OA_STEP_TO_POS:
        if (s.iMoveType == 1)
            bStepOver = ACT.WalkSmall();
        else if (s.iMoveType == 2)
            bStepOver = ACT.WalkBackSmall();
        break;
    case OA_MOVE_TO_KICK:
    case OA_MOVE_OUT_BALL:
    case OA_MOVE_TO_POS:
        if (s.iMoveType == 1)
            bStepOver = ACT.Move(1);
        else if (s.iMoveType == 2)
            bStepOver = ACT.Move(-1);
        break;
    case OA_STEP_BACK:
        if (s.iMoveType == 1) bStepOver = ACT.WalkBackSmall();
        break;
    }
    // Read by the next call, so the end of a step is acted on one call later, with q measured
    // again.
    s.bDone = bStepOver;
    return false;
}

// This and the next five are thin entries to OneAxis. Each has its own state, so clearing one
// leaves the others as they were.
bool Skill::StepToKick(Vector vTarget, bool clear)
{
    return OneAxis(OA_STEP_TO_KICK, m_StepToKick, vTarget, clear);
}

bool Skill::MoveToKick(Vector vTarget, bool clear)
{
    return OneAxis(OA_MOVE_TO_KICK, m_MoveToKick, vTarget, clear);
}

bool Skill::MoveOutBall(Vector vTarget, bool clear)
{
    return OneAxis(OA_MOVE_OUT_BALL, m_MoveOutBall, vTarget, clear);
}

bool Skill::StepBack(Vector vTarget, bool clear)
{
    return OneAxis(OA_STEP_BACK, m_StepBack, vTarget, clear);
}

bool Skill::MoveToPos(Vector vTarget, bool clear)
{
    return OneAxis(OA_MOVE_TO_POS, m_MoveToPos, vTarget, clear);
}

bool Skill::StepToPos(Vector vTarget, bool clear)
{
    return OneAxis(OA_STEP_TO_POS, m_StepToPos, vTarget, clear);
}

// The squat that both a stop and a failed attempt go through before anything new begins. It
// returns true once the squat is complete.
bool Skill::Again(bool clear)
{
    AgainState& s = m_Again;
    if (clear) {
        s = AgainState();
        return true;
    }
    if (!s.bStandUp) {
        s.bStandUp = true;
        s.bCheckTorso = true;
    }
    s.bSquat = ACT.Squat();
    if (s.bSquat) {
        s = AgainState();
        return true;
    }
    return false;
}

// ====================== Micro-adjustment before a kick ======================

void Skill::MicroAdjustReset(MicroAdjustState& s, bool bSmallKick, bool bFull)
{
    // The count must be saved before the state is replaced, because a reset that is not full
    // starts a new attempt and has to remember how many went before.
    const int againNum = s.againNum;
    s = MicroAdjustState();
    s.againNum = bFull ? 0 : againNum;
    // Every skill an attempt can use is cleared too; otherwise the next attempt would pick up a
    // half-finished step. The empty vectors are placeholders that a clear does not use.
    TurnToKick(Vector(), true);
    MoveOutBall(Vector(), true);
    StepBack(Vector(), true);
    MoveToKick(Vector(), true);
    StepToKick(Vector(), true);
    if (bSmallKick)
        KickBallSmall(true);
    else
        KickBall(true);
    Again(true);
}

// Lines the robot up with the ball and kicks: turn, step out sideways, step back, step onto the
// kick line, step forward, turn again, check, kick. Each finished stage sets a flag that opens the
// next, and the flags last between calls. A stage whose check fails sets bDoingSquat, which sends
// this and the following calls to the recovery at the end. It returns true after the kick or a
// completed stop.
bool Skill::MicroAdjustKick(MicroAdjustState& s, bool bSmallKick, const Vector& vTarget, bool stop,
                            bool clear)
{
    if (clear) {
        MicroAdjustReset(s, bSmallKick, true);
        return true;
    }
    if (stop) {
        // A stop is not immediate: the robot squats over several calls, and only then is
        // everything reset and true returned.
        if (!s.bSquat) {
            cout << "Stop:::::::::::::::::::" << "\n";
            s.bDoingSquat = true;
            s.bSquat = Again(false);
            return false;
        }
        MicroAdjustReset(s, bSmallKick, true);
        return true;
    }

    // An attempt that has failed skips the stages until its squat is over. The count runs from 0,
    // so the values 0 to 3 allow four failures.
    bool bRecover = (s.bDoingSquat && s.againNum <= 3);

    if (!bRecover) {
        // After four failed attempts the kick starts at once.
        if (s.againNum > 3) {
            s.bTurnToKick = true;
            s.bMoveOutBall = true;
            s.bStepBack = true;
            s.bDelay = true;
            s.bCanKick = true;
            s.bCanStepBack = true;
            s.bCanMoveToKick = true;
        }
        // The area is looked up once per attempt, since a reset clears checkArea. Area 1 needs
        // neither the side step nor the step back, area 2 only the step back, and other areas need
        // both.
        if (!s.checkArea) {
            s.areaType = wm.InWhichArea(vTarget);
            s.checkArea = true;
        }
        if (s.areaType == 1) {
            s.bMoveOutBall = true;
            s.bStepBack = true;
        } else if (s.areaType == 2) {
            s.bMoveOutBall = true;
        }
        if (s.bDoingSquat) bRecover = true;
    }

    if (!bRecover) {
        if (!s.bTurnToKick) s.bTurnToKick = TurnToKick(vTarget, false);

        if (!bRecover && s.bTurnToKick && !s.bMoveOutBall) {
            // Checked again on each call, because the steps themselves can turn the body off the
            // line.
            if (wm.IsTurnToKick(vTarget)) {
                s.bMoveOutBall = MoveOutBall(vTarget, false);
            } else {
                cout << "I will do TurnToKick() again." << "\n";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover && s.bTurnToKick && s.bMoveOutBall && !s.bStepBack) {
            if (wm.IsTurnToKick(vTarget)) {
                // The first pass only sets the flag, so the step back begins one call after the
                // stage opens. The stage below does the same.
                if (!s.bCanStepBack)
                    s.bCanStepBack = true;
                else
                    s.bStepBack = StepBack(vTarget, false);
            } else {
                cout << "I will do StepBack() again." << "\n";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover && s.bTurnToKick && s.bStepBack && !s.bMoveToKick) {
            if (wm.IsTurnToKick(vTarget)) {
                if (!s.bCanMoveToKick)
                    s.bCanMoveToKick = true;
                else
                    s.bMoveToKick = MoveToKick(vTarget, false);
            } else {
                cout << "I will do MoveToKick() again." << "\n";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover && s.bMoveToKick && !s.bStepToKick) {
            // The test changes here from the heading of the kick to facing the ball, since this
            // stage walks up to it.
            if (wm.IsFaceBall(vTarget)) {
                s.bStepToKick = StepToKick(vTarget, false);
            } else {
                cout << "I will do StepToKick() again." << "\n";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover && s.bStepToKick && !s.bDelay) {
            cout << "Footfall::::::::::" << "\n";
            // A second turn to the kick line, for the heading lost while stepping. It is over at
            // once when less than 3 degrees are missing.
            s.bDelay = TurnToKick(vTarget, false);
        }
        if (!bRecover && s.bDelay && !s.bCanKick) {
            // The last gate before the kick. A failure here costs an attempt like any other and
            // starts again from the turn.
            if (wm.IsKickable(vTarget)) {
                s.bCanKick = true;
                cout << "Yes,I can kick ball!" << "\n";
            } else {
                cout << "Sorry,I can't kick ball.I will do it again.";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover) {
            // bCanKick stays set, so once the kick has begun its later cycles are not checked
            // again.
            if (s.bCanKick && !s.bKickBall) s.bKickBall = bSmallKick ? KickBallSmall(false) : KickBall(false);
            if (s.bKickBall) {
                MicroAdjustReset(s, bSmallKick, true);
                return true;
            }
            return false;
        }
    }

    // Recovery: squat, then begin a new attempt.
    if (!s.bSquat) {
        cout << "Again:::::::::::::::::::" << s.againNum << "\n";
        s.bDoingSquat = true;
        s.bSquat = Again(false);
        return false;
    }
    // Counted only after the squat, and kept by the partial reset that follows.
    s.againNum += 1;
    MicroAdjustReset(s, bSmallKick, false);
    return false;
}

// The two entries have separate states but share the turn and step skills beneath them. One has to
// be finished or cleared before the other is used.
bool Skill::MicroAdjustForShoot(Vector vTarget, bool stop, bool clear)
{
    return MicroAdjustKick(m_MicroAdjustForShoot, false, vTarget, stop, clear);
}

bool Skill::MicroAdjustForFreeKick(Vector vTarget, bool stop, bool clear)
{
    return MicroAdjustKick(m_MicroAdjustForFreeKick, true, vTarget, stop, clear);
}

// Unlike MicroAdjustReset, this adds the failed attempt to the count itself when the reset is not
// full, so the caller must not add it again.
void Skill::GoalKeeperReset(bool bFull)
{
    MicroAdjustGoalKeeperState& s = m_MicroAdjustForGoalKeeper;
    const int againNum = s.againNum;
    s = MicroAdjustGoalKeeperState();
    s.againNum = bFull ? 0 : againNum + 1;
    TurnTo(0, true);
    MoveToPos(Vector(), true);
    StepToPos(Vector(), true);
    Again(true);
}

// Brings the goalkeeper to a point facing heading 0: turn, squat, move along y, then along x, then
// check. It returns true on arrival, after a completed stop and also after giving up, so true
// alone does not prove that the point was reached.
bool Skill::MicroAdjustForGoalKeeper(Vector vTarget, bool stop, bool clear)
{
    MicroAdjustGoalKeeperState& s = m_MicroAdjustForGoalKeeper;
    const Vector p = vTarget - wm.m_vSelfPos;

    if (clear) {
        GoalKeeperReset(true);
        return true;
    }
    if (stop) {
        if (!s.bSquat) {
            cout << "Stop:::::::::::::::::::" << "\n";
            s.bDoingSquat = true;
            s.bSquat = Again(false);
            return false;
        }
        GoalKeeperReset(true);
        return true;
    }

    bool bRecover = (s.bDoingSquat && s.againNum <= 3);

    if (!bRecover) {
        // Four failed attempts: give up and report done.
        if (s.againNum > 3) {
            GoalKeeperReset(true);
            return true;
        }
        if (!s.bTurnTo) s.bTurnTo = TurnTo(0, false);
        if (s.bTurnTo && !s.bDelay) s.bDelay = ACT.Squat();
        if (s.bDelay && !s.bMoveToPos) {
            // The side and forward steps correct field coordinates, which works only while the
            // body's axes nearly match those of the field. Above 20 degrees the attempt starts
            // again with the turn.
            if (fabs(wm.m_dBodyAng) < 20) {
                s.bMoveToPos = MoveToPos(vTarget, false);
            } else {
                cout << "I will do TurnTo(0) again." << "\n";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover && s.bMoveToPos && !s.bStepToPos) {
            if (fabs(wm.m_dBodyAng) < 20) {
                s.bStepToPos = StepToPos(vTarget, false);
            } else {
                cout << "I will do MoveTo() again." << "\n";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover && s.bStepToPos && !s.bOK) {
            // Repeated on each call until the squat ends. The position may be off by up to 0.2 m
            // on each axis, ten times the band the steps aim for, so a small shift while squatting
            // does not fail the attempt.
            if (fabs(wm.m_dBodyAng) < 20 && fabs(p.Vy) < 0.2 && fabs(p.Vx) < 0.2) {
                s.bOK = ACT.Squat();
                cout << "Yes,I have walked to the pos." << "\n";
            } else {
                cout << "Sorry,I have not walked to the pos.I will do it again.";
                s.bDoingSquat = true;
                bRecover = true;
            }
        }
        if (!bRecover) {
            if (s.bOK) {
                GoalKeeperReset(true);
                return true;
            }
            return false;
        }
    }

    // Recovery: squat, then begin a new attempt.
    if (!s.bSquat) {
        cout << "Again:::::::::::::::::::" << s.againNum << "\n";
        s.bDoingSquat = true;
        s.bSquat = Again(false);
        return false;
    }
    // The partial reset raises the count, and the next call begins again with the turn to heading
    // 0.
    GoalKeeperReset(false);
    return false;
}

// Puts the skills back to their start, for use when the robot changes to something else. The kicks
// and the one-axis steps are cleared through the three micro-adjustments that use them.
void Skill::ClearAll()
{
    // CheckClimbSucc needs a variable to refer to, though a clear does not write to it.
    bool bScratch = false;
    ClimbOnGround(true);
    TurnTo(0, true);
    TurnToForDynamicWalk(0, true);
    WalkToForward(Vector(), true);
    WalkForwardStop(true);
    WalkToForwardEx(Vector(), Vector(), 0, true);
    WalkToBack(Vector(), true);
    CheckClimbSucc(bScratch, true);
    MicroAdjustForShoot(Vector(), false, true);
    MicroAdjustForFreeKick(Vector(), false, true);
    MicroAdjustForGoalKeeper(Vector(), false, true);
}
