// Motor layer of the robot: one control slot per hinge joint, the joint
// command sent every cycle, the beam message, and every scripted motion.
#ifndef ACTHANDLE_H
#define ACTHANDLE_H

#include <string>

#include "soccertypes.h"

struct MotionTable;

// Writes a double as a default std::ostream does (six significant digits,
// plain or exponent form as %g chooses).
std::string FormatNumber(double dValue);

// The effector name of a hinge joint (JointID order: "he1", "he2", "lae1", ...).
const char* EffectorName(int iJoint);

class ActHandle {
public:
    HJCtrl HJControl[22]; // index JointID

    // Beam(Vector, int, bool): beams sent so far in the current counted series
    int iBeamedNum = 0;
    // BeamAfterDelay: server time from which beaming may begin; 0 while idle
    double dTime = 0;
    // Walk: speed levels of the left and right leg joints (10, 20, 30)
    double Walk_speedL = 10;
    double Walk_speedR = 10;
    // The fast walk going straight (Walk(0)): the turn since it began, from the gyro
    // (degrees, left positive), the torso's attitude relative to where it began (a rotation
    // matrix, row by row: body axes x right, y forward, z up), and the server time of the
    // last call.
    double dWalkTurn = 0;
    double adWalkAttitude[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double dWalkLastCall = -1;
    // WalkSmall: speed levels of the short forward step (10 or 20)
    double WalkSmall_speedL = 10;
    double WalkSmall_speedR = 10;
    // WalkBackEx: common speed of the backward gaits it chooses
    double WalkBackEx_speed = 0.1;
    // WalkBackSmall: speed of the short backward step (0.1 or 0.2)
    double WalkBackSmall_speed = 0.1;
    // StaticWalk(int): gait cycles still to do; taken from the first call ever
    int StaticWalk_i = 0;
    bool StaticWalk_bStarted = false;

    // Toe joints of robot type 4 (lle7, rle7): held at dToeTarget degrees by a
    // speed of (dToeTarget - angle) * dToeGain in every command.
    double dToeTarget = 0;
    double dToeGain = 0.1;

    ActHandle();

    // Joint control and command composition
    void ClearControl();
    bool AdjustHJ(int iID, double dNewAng, double dSpeed, double dAccurate);
    std::string MakeCommand();
    // The same command written into sCmd (replacing its text), so a caller
    // that keeps sCmd from cycle to cycle reuses its storage.
    void MakeCommand(std::string& sCmd);
    bool DoAction(double laj1, double laj2, double laj3, double laj4, double raj1, double raj2,
                  double raj3, double raj4, double llj1, double llj2, double llj3, double llj4,
                  double llj5, double llj6, double rlj1, double rlj2, double rlj3, double rlj4,
                  double rlj5, double rlj6, double speed);

    // Beam
    void Beam(Vector vPos);
    bool Beam(Vector vPos, int BeamNum, bool Clear);
    bool BeamAfterDelay(Vector vPos, int DelayTime, int BeamNum, bool Clear);

    // Reset of the whole motion layer
    void ClearAll();

    // Walking gaits
    bool Walk(int iWalkType, bool bClear);
    int HoldWalkHeading(int iWalkType); // the fast walk going straight: the steering that holds its heading
    bool WalkSmall();
    bool WalkBackEx(int iWalkType, bool bClear);
    bool WalkBack(double& speed);
    bool WalkBackLeft(double& speed);
    bool WalkBackRight(double& speed);
    bool StopWalkBack(double& speed);
    bool WalkBackSmall();
    bool Move(int iType);
    bool FootFall();
    bool StaticWalk();
    bool StaticWalk(int iNum);
    bool Step(int i);

    // Turning and squatting
    bool TurnLeft(int iType);
    bool TurnRight(int iType);
    bool Squat();
    bool SquatAfterWalk(); // the squat that ends a walk's stop: the fast walk has its own
    bool PlaysFastWalk() const; // the forward walk is the fast walk (--gait=fast, the standard robot)

    // Kicks
    bool KickRight();
    bool KickLeft();
    bool KickSmallRight();
    bool KickSmallLeft();
    // iReach: the profile's kick for a ball close to the feet (KICK_CLOSE) or a little
    // farther (KICK_MID), on the standard robot only; KICK_ANY plays the player's own kick.
    enum KickReach { KICK_ANY, KICK_CLOSE, KICK_MID };
    bool SteadyKickRight(KickReach iReach = KICK_ANY);
    bool SteadyKickLeft(KickReach iReach = KICK_ANY);

    // Falling, getting up, the goalkeeper's crouch and dive, a test motion
    bool PrepareToGetUp();
    bool Climb_FaceDown();
    bool Climb_FaceUp();
    bool Catch(Vector vCatchPos);
    // The goalkeeper's sideways dive (to its left when bLeft): down on that
    // side, stretched out from the standing spot; true when the motion has ended.
    bool Dive(bool bLeft);
    bool FallDownForTest(double speed, bool forward);
    bool TestAct();

    // Plays one call of a scripted motion. iArg selects the variant and
    // decides the conditional rows; pSpeedL / pSpeedR are the speed variables
    // that scale the left / right joints' gains and that the end rule changes
    // (pSpeedR null: the right joints use *pSpeedL too; both null: gains as written).
    bool PlayMotion(const MotionTable& motion, int iArg, double* pSpeedL, double* pSpeedR);
};

extern ActHandle ACT;

#endif
