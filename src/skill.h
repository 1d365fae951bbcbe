// Skills: multi-cycle state machines built from the scripted motions and the
// world-model queries. Every skill is called once per cycle and returns true in
// the cycle in which its job is done; its trailing clear argument puts its
// persistent variables back to their resting values.
#ifndef SKILL_H
#define SKILL_H

#include "acthandle.h"
#include "geometry.h"
#include "soccertypes.h"

class Skill {
public:
    Skill() {}

    // ---- Turning and walking to a target ----
    // Wraps dAng into [-180, 180] in place and returns the new value.
    double NormalizeAng(double& dAng);
    bool TurnTo(double dBodyAngle, bool bClear);
    bool TurnToForDynamicWalk(double dBodyAngle, bool bClear);
    bool WalkToForward(Vector vTargetPos, bool bClear);
    bool WalkForwardStop(bool bClear);
    bool WalkToForwardEx(Vector vTargetPos, Vector vTempPos, double dDestinationAng, bool bClear);
    bool WalkToForwardEx(Vector vTargetPos, double dDestinationAng);
    bool WalkToBack(Vector vTargetPos, bool bClear);
    bool StopWalkBack(bool bClear);

    // ---- Getting up ----
    bool Delay(int iCycle);
    bool ClimbOnGround(bool bClear);
    bool CheckClimbSucc(bool& bSucc, bool bClear);

    // ---- Ball approach and kicks ----
    bool KickBall(bool clear);
    bool KickBallSmall(bool clear);
    bool TurnToKick(Vector vTarget, bool clear);
    bool StepToKick(Vector vTarget, bool clear);
    bool MoveToKick(Vector vTarget, bool clear);
    bool MoveOutBall(Vector vTarget, bool clear);
    bool StepBack(Vector vTarget, bool clear);
    bool MoveToPos(Vector vTarget, bool clear);
    bool StepToPos(Vector vTarget, bool clear);
    bool Again(bool clear);

    // ---- Micro-adjustment before a kick ----
    bool MicroAdjustForShoot(Vector vTarget, bool stop, bool clear);
    bool MicroAdjustForFreeKick(Vector vTarget, bool stop, bool clear);
    bool MicroAdjustForGoalKeeper(Vector vTarget, bool stop, bool clear);
    void ClearAll();

    // ---- Persistent variables, one group per skill ----

    // TurnTo
    struct TurnToState {
        bool bFirstCheckOver = false;
        bool bFirstTurnOver = false;
        bool bLastTurn = false;
        bool bUseSmallTurn = true;
        bool bTurnOnceOver = true;
        int iFirstTurnNum = 0;
        int iTurnType = 0; // 1 left small, 2 left large, -1 right small, -2 right large
    };
    TurnToState m_TurnTo;

    // TurnToForDynamicWalk
    struct TurnToForDynamicWalkState {
        bool bTurnOver = false;
        bool bSquatOver = true;
    };
    TurnToForDynamicWalkState m_TurnToForDynamicWalk;

    // WalkToForward
    struct WalkToForwardState {
        bool bNeedCheckTurn = true;
        bool bWalkOnceOver = true;
        bool bNeedTurn = false;
        bool bTurnOver = false;
        bool bNeedDelay = false;
        bool bDelayOver = false;
        bool bNeedEnd = false;
        bool bCheckLastWalkNum = false;
        bool bLastWalkOver = false;
        bool bEndOver = false;
        int iLastWalk = 2;
        bool bDoLastAct = false;
        bool bLastActOver = false;
        bool bSquatOver = true;
        // Profile: a walk that must turn again stops first (slowing step, squat).
        bool bWalked = false;
        bool bStopFirst = false;
    };
    WalkToForwardState m_WalkToForward;

    // WalkForwardStop
    struct WalkForwardStopState {
        bool bLastWalkOver = false;
        bool bSquatOver = true;
    };
    WalkForwardStopState m_WalkForwardStop;

    // WalkToForwardEx
    struct WalkToForwardExState {
        bool bFirstCheck = false;
        bool bNeedCheckTurn = true;
        bool bWalkOnceOver = true;
        bool bNeedTurn = false;
        bool bTurnOver = false;
        bool bNeedDoLastWalk = false;
        bool bLastWalkOver = false;
        bool bNeedWalkStop = false;
        bool bWalkStopOver = false;
    };
    WalkToForwardExState m_WalkToForwardEx;

    // WalkToBack
    struct WalkToBackState {
        bool bNeedCheckTurn = true;
        bool bWalkOnceOver = true;
        bool bNeedTurn = false;
        bool bTurnOver = false;
        bool bNeedDelay = false;
        bool bDelayOver = false;
        bool bNeedEnd = false;
        bool bCheckLastWalkNum = false;
        bool bLastWalkOver = false;
        bool bEndOver = false;
        int iLastWalk = 2;
        int iWalkType = 0;
        bool bDoLastAct = false;
    };
    WalkToBackState m_WalkToBack;

    // StopWalkBack
    struct StopWalkBackState {
        bool bStep1 = false;
        bool bStep2 = false;
    };
    StopWalkBackState m_StopWalkBack;

    // ClimbOnGround
    struct ClimbOnGroundState {
        FALLTYPE FallType = FALL;
        bool bFirstGetFallType = false;
        bool bDelayOver = false;
        bool bInitOver = false;
        int iCheckGyro = 0;
        int iStill = 0;  // play profile: cycles in a row the body has lain still
        int iWaited = 0; // play profile: cycles waited for it after the delay
        bool bClimbOver = false;
        bool bSucc = false;
    };
    ClimbOnGroundState m_ClimbOnGround;

    // CheckClimbSucc
    struct CheckClimbSuccState {
        int iCount = 0; // calls in the current window
        int iVz_OK = 0;
        int iGYRO_OK = 0;
    };
    CheckClimbSuccState m_CheckClimbSucc;

    // KickBall, KickBallSmall
    struct KickState {
        bool bStep1 = false; // squat done
        bool bStep2 = false; // kick done
        int iFoot = 0;       // steady kick: 1 right, 2 left, chosen in its first call; 0 before
        ActHandle::KickReach iReach = ActHandle::KICK_ANY; // the profile's kick for the ball's distance, chosen with the foot
    };
    KickState m_KickBall;
    KickState m_KickBallSmall;

    // One-axis skills (StepToKick, MoveToKick, MoveOutBall, StepBack, MoveToPos,
    // StepToPos), each with its own set.
    struct OneAxisState {
        bool bFirstCheck = false;
        bool bLastAct = false;
        bool bDone = false;
        int iMoveType = 0; // 0 none, 1 or 2 for the two directions
        bool bIsSquatOver = false;
    };
    OneAxisState m_StepToKick;
    OneAxisState m_MoveToKick;
    OneAxisState m_MoveOutBall;
    OneAxisState m_StepBack;
    OneAxisState m_MoveToPos;
    OneAxisState m_StepToPos;

    // Again
    struct AgainState {
        bool bStandUp = false;
        bool bCheckTorso = false;
        bool bSquat = false;
    };
    AgainState m_Again;

    // MicroAdjustForShoot, MicroAdjustForFreeKick
    struct MicroAdjustState {
        bool checkArea = false;
        int areaType = 0;
        bool bTurnToKick = false;
        bool bMoveOutBall = false;
        bool bCanStepBack = false;
        bool bStepBack = false;
        bool bCanMoveToKick = false;
        bool bMoveToKick = false;
        bool bStepToKick = false;
        bool bDelay = false;
        bool bCanKick = false;
        bool bKickBall = false;
        bool bDoingSquat = false;
        bool bSquat = false;
        int againNum = 0;
    };
    MicroAdjustState m_MicroAdjustForShoot;
    MicroAdjustState m_MicroAdjustForFreeKick;

    // MicroAdjustForGoalKeeper
    struct MicroAdjustGoalKeeperState {
        bool bTurnTo = false;
        bool bDelay = false;
        bool bMoveToPos = false;
        bool bStepToPos = false;
        bool bOK = false;
        bool bDoingSquat = false;
        bool bSquat = false;
        int againNum = 0;
    };
    MicroAdjustGoalKeeperState m_MicroAdjustForGoalKeeper;

    // ---- Internal helpers ----
    // The one-axis state machine shared by the six one-axis skills.
    enum OneAxisKind { OA_STEP_TO_KICK, OA_MOVE_TO_KICK, OA_MOVE_OUT_BALL, OA_STEP_BACK, OA_MOVE_TO_POS, OA_STEP_TO_POS };
    bool OneAxis(OneAxisKind kind, OneAxisState& s, const Vector& vTarget, bool clear);
    bool MicroAdjustKick(MicroAdjustState& s, bool bSmallKick, const Vector& vTarget, bool stop, bool clear);
    void MicroAdjustReset(MicroAdjustState& s, bool bSmallKick, bool bFull);
    void GoalKeeperReset(bool bFull);
};

extern Skill skill;

#endif
