// The key frames of every scripted motion. Angles are degrees; every row has
// tolerance 1. A row pair on one line is a left joint and its right twin.
#include "motiontables.h"

#include "soccertypes.h"

using namespace std;

namespace {

typedef vector<MotionRow> Rows;

// Fixed target, fixed gain.
MotionRow J(int iJoint, double dTarget, double dGain) {
    return MotionRow{iJoint, dTarget, dGain, -1, SCALE_NONE, COND_ALWAYS};
}

// Fixed target, gain dFactor times the speed of the joint's side.
MotionRow S(int iJoint, double dTarget, double dFactor) {
    return MotionRow{iJoint, dTarget, dFactor, -1, SCALE_SIDE, COND_ALWAYS};
}

// Target taken from parameter iParam of the chosen variant, fixed gain.
MotionRow P(int iJoint, int iParam, double dGain) {
    return MotionRow{iJoint, 0, dGain, iParam, SCALE_NONE, COND_ALWAYS};
}

// Target from parameter iParam, gain dFactor times the side's speed.
MotionRow SP(int iJoint, int iParam, double dFactor) {
    return MotionRow{iJoint, 0, dFactor, iParam, SCALE_SIDE, COND_ALWAYS};
}

// The row, played only when the condition on the argument holds.
MotionRow If(int iCond, MotionRow row) {
    row.iCond = iCond;
    return row;
}

// A row played only when the motion's argument is iArg.
MotionRow IfArg(int iArg, MotionRow row) {
    row.iCond = COND_ARG_EQUALS;
    row.iCondArg = iArg;
    return row;
}

MotionFrame F(long lFrom, long lTo, const Rows& rows) {
    return MotionFrame{lFrom, lTo, false, 0, rows};
}

// A gait frame: hip pitch, knee and ankle pitch of both legs, gain dFactor
// times the side's speed; extra rows follow.
MotionFrame Gait(long lFrom, long lTo, double dFactor, double l3, double r3, double l4, double r4,
                 double l5, double r5, const Rows& extra = Rows()) {
    Rows rows = {S(JID_LLEG_3, l3, dFactor), S(JID_RLEG_3, r3, dFactor),
                 S(JID_LLEG_4, l4, dFactor), S(JID_RLEG_4, r4, dFactor),
                 S(JID_LLEG_5, l5, dFactor), S(JID_RLEG_5, r5, dFactor)};
    rows.insert(rows.end(), extra.begin(), extra.end());
    return F(lFrom, lTo, rows);
}

// A whole-body frame played through DoAction: shoulder pitch and the leg
// joints 2 to 6 as given (left / right); the other arm joints and both hip
// yaw-pitch joints go to 0.
MotionFrame Body(long lFrom, long lTo, double dGain, double la1, double ra1, double ll2, double rl2,
                 double ll3, double rl3, double ll4, double rl4, double ll5, double rl5, double ll6,
                 double rl6) {
    Rows rows = {J(JID_LARM_1, la1, dGain), J(JID_RARM_1, ra1, dGain),
                 J(JID_LARM_2, 0, dGain),   J(JID_RARM_2, 0, dGain),
                 J(JID_LARM_3, 0, dGain),   J(JID_RARM_3, 0, dGain),
                 J(JID_LARM_4, 0, dGain),   J(JID_RARM_4, 0, dGain),
                 J(JID_LLEG_1, 0, dGain),   J(JID_RLEG_1, 0, dGain),
                 J(JID_LLEG_2, ll2, dGain), J(JID_RLEG_2, rl2, dGain),
                 J(JID_LLEG_3, ll3, dGain), J(JID_RLEG_3, rl3, dGain),
                 J(JID_LLEG_4, ll4, dGain), J(JID_RLEG_4, rl4, dGain),
                 J(JID_LLEG_5, ll5, dGain), J(JID_RLEG_5, rl5, dGain),
                 J(JID_LLEG_6, ll6, dGain), J(JID_RLEG_6, rl6, dGain)};
    return MotionFrame{lFrom, lTo, true, dGain, rows};
}

MotionEndRule EndNone() { return MotionEndRule{END_NONE, 0, 0, false, 0}; }

MotionEndRule Raise(double dStep, double dLimit, bool bElseLimit) {
    return MotionEndRule{END_RAISE, dStep, dLimit, bElseLimit, 0};
}

MotionEndRule Lower(double dStep, double dFloor) {
    return MotionEndRule{END_LOWER, dStep, dFloor, false, 0};
}

MotionEndRule StopBack(double dStep, double dLimit, double dFinish) {
    return MotionEndRule{END_STOP_BACK, dStep, dLimit, false, dFinish};
}

// The variant for one argument value.
MotionVariant ForArg(int iArg, bool bMirror, const vector<double>& adParam, const string& sLine,
                     const MotionEndRule& end) {
    return MotionVariant{false, iArg, bMirror, adParam, sLine, end};
}

// The variant for every other argument.
MotionVariant Otherwise(bool bMirror, const vector<double>& adParam, const string& sLine,
                        const MotionEndRule& end) {
    return MotionVariant{true, 0, bMirror, adParam, sLine, end};
}

MotionVariant Plain() { return Otherwise(false, {}, "", EndNone()); }

MotionTable Table(const string& sName, long lStart, long lEnd) {
    MotionTable t;
    t.sName = sName;
    t.lStart = lStart;
    t.lEnd = lEnd;
    t.bKick = false;
    t.variants = {Plain()};
    t.bEndBodyAng = false;
    return t;
}

// Head straight, arms held along the body for walking and turning.
Rows WalkPosture(double dArm1, double dArm4, double dGain) {
    return {J(JID_HEAD_1, 0, dGain),      J(JID_HEAD_2, 0, dGain),
            J(JID_LARM_1, dArm1, dGain),  J(JID_RARM_1, dArm1, dGain),
            J(JID_LARM_2, 0, dGain),      J(JID_RARM_2, 0, dGain),
            J(JID_LARM_3, -90, dGain),    J(JID_RARM_3, 90, dGain),
            J(JID_LARM_4, -dArm4, dGain), J(JID_RARM_4, dArm4, dGain)};
}

Rows Join(Rows a, const Rows& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Forward gait.
MotionTable MakeWalk() {
    MotionTable t = Table("Walk", 0, 11);
    t.everyCall = Join(WalkPosture(-125, 75, 0.37), {
        S(JID_LLEG_2, 0, 0.005), S(JID_RLEG_2, 0, 0.005),
        S(JID_LLEG_6, 0, 0.005), S(JID_RLEG_6, 0, 0.005),
        S(JID_LLEG_1, 0, 0.005), S(JID_RLEG_1, 0, 0.005),
        // steering by the ankle rolls, after the straight rows of the same joints
        If(COND_ARG_POSITIVE, S(JID_LLEG_6, 2.8, 0.005)), If(COND_ARG_POSITIVE, S(JID_RLEG_6, 2.8, 0.005)),
        If(COND_ARG_NEGATIVE, S(JID_LLEG_6, -2.3, 0.005)), If(COND_ARG_NEGATIVE, S(JID_RLEG_6, -2.3, 0.005)),
    });
    //                    L3  R3   L4   R4  L5  R5
    t.frames = {Gait(0, 2, 0.01, 30, 35, -90, -65, 55, 38),
                Gait(3, 5, 0.01, 50, 26, -70, -70, 35, 47),
                Gait(6, 8, 0.01, 35, 30, -65, -90, 38, 55),
                Gait(9, 11, 0.01, 26, 50, -70, -70, 47, 35)};
    // 10 is the slowing mode; every other argument speeds up to level 30
    t.variants = {ForArg(10, false, {}, "", Lower(10, 10)), Otherwise(false, {}, "", Raise(10, 30, false))};
    return t;
}

// Short forward step.
MotionTable MakeWalkSmall() {
    MotionTable t = Table("WalkSmall", 0, 11);
    t.everyCall = Join(WalkPosture(-125, 75, 0.37), {
        S(JID_LLEG_2, 0, 0.005), S(JID_RLEG_2, 0, 0.005),
        S(JID_LLEG_6, 0, 0.005), S(JID_RLEG_6, 0, 0.005),
        S(JID_LLEG_1, 0, 0.005), S(JID_RLEG_1, 0, 0.005),
    });
    //                    L3  R3   L4   R4  L5  R5
    t.frames = {Gait(0, 2, 0.01, 30, 28, -90, -65, 55, 40),
                Gait(3, 5, 0.01, 40, 24, -70, -70, 33, 45),
                Gait(6, 8, 0.01, 28, 30, -65, -90, 40, 55),
                Gait(9, 11, 0.01, 24, 40, -70, -70, 45, 33)};
    t.variants = {Otherwise(false, {}, "", Raise(10, 20, false))};
    return t;
}

// Key frames shared by WalkBack, WalkBackLeft and WalkBackRight.
vector<MotionFrame> WalkBackFrames() {
    const Rows yaw = {S(JID_LLEG_1, 0, 0.5), S(JID_RLEG_1, 0, 0.5)};
    //                      L3    R3    L4   R4  L5  R5
    return {Gait(0, 2, 0.95, 28.5, 0, -85, -58, 53, 43, yaw),
            Gait(3, 5, 0.95, 0, 23, -75, -60, 63, 35, yaw),
            Gait(6, 8, 0.95, 0, 28.5, -58, -85, 43, 53, yaw),
            Gait(9, 11, 0.95, 23, 0, -60, -75, 35, 63, yaw)};
}

MotionTable MakeWalkBack(const string& sName, double dHipRoll, double dAnkleRollFactor, const string& sLine) {
    MotionTable t = Table(sName, 0, 11);
    t.everyCall = Join(WalkPosture(-105, 45, 0.37), {
        S(JID_LLEG_2, dHipRoll, 0.5), S(JID_RLEG_2, dHipRoll, 0.5),
        S(JID_LLEG_6, 2, dAnkleRollFactor), S(JID_RLEG_6, 2, dAnkleRollFactor),
    });
    t.frames = WalkBackFrames();
    t.variants = {Otherwise(false, {}, sLine, Raise(0.1, 0.3, true))};
    return t;
}

// Slowing backward gait.
MotionTable MakeStopWalkBack() {
    MotionTable t = Table("StopWalkBack", 0, 11);
    t.sCountPrefix = "Timer::::";
    t.everyCall = Join(WalkPosture(-125, 75, 0.37), {
        S(JID_LLEG_1, 0, 0.5), S(JID_RLEG_1, 0, 0.5),
        S(JID_LLEG_2, 0, 0.5), S(JID_RLEG_2, 0, 0.5),
        S(JID_LLEG_6, 0, 0.5), S(JID_RLEG_6, 0, 0.5),
    });
    //                    L3  R3   L4   R4  L5  R5
    t.frames = {Gait(0, 2, 0.95, 30, 20, -85, -58, 53, 50),
                Gait(3, 5, 0.95, 10, 23, -75, -60, 55, 35),
                Gait(6, 8, 0.95, 20, 30, -58, -85, 50, 53),
                Gait(9, 11, 0.95, 23, 10, -60, -75, 35, 55)};
    t.variants = {Otherwise(false, {}, "", StopBack(0.08, 0.1, 0.08))};
    return t;
}

// Short backward step.
MotionTable MakeWalkBackSmall() {
    MotionTable t = Table("WalkBackSmall", 0, 11);
    t.everyCall = Join(WalkPosture(-105, 45, 0.37), {
        S(JID_LLEG_2, 0, 0.5), S(JID_RLEG_2, 0, 0.5),
        S(JID_LLEG_6, 2, 0.5), S(JID_RLEG_6, 2, 0.5),
    });
    const Rows yaw = {S(JID_LLEG_1, 0, 0.5), S(JID_RLEG_1, 0, 0.5)};
    //                    L3  R3   L4   R4  L5  R5
    t.frames = {Gait(0, 2, 0.95, 35, 15, -90, -58, 53, 43, yaw),
                Gait(3, 5, 0.95, 0, 23, -75, -60, 63, 35, yaw),
                Gait(6, 8, 0.95, 15, 35, -58, -90, 43, 53, yaw),
                Gait(9, 11, 0.95, 23, 0, -60, -75, 35, 63, yaw)};
    t.variants = {Otherwise(false, {}, "", Raise(0.1, 0.2, true))};
    return t;
}

// Side step; the table is the step to the left, the right step its mirror.
MotionTable MakeMove() {
    MotionTable t = Table("Move", 0, 11);
    t.everyCall = {J(JID_LLEG_1, 0, 0.2), J(JID_RLEG_1, 0, 0.2)};
    t.frames = {F(0, 2, {J(JID_LLEG_3, 35, 0.2), J(JID_LLEG_4, -90, 0.2), J(JID_LLEG_5, 55, 0.2), J(JID_LLEG_2, 8, 0.2)}),
                F(3, 5, {J(JID_LLEG_3, 30, 0.2), J(JID_LLEG_4, -73.5, 0.2), J(JID_LLEG_5, 42, 0.2), J(JID_RLEG_2, -8, 0.2)}),
                F(6, 8, {J(JID_RLEG_3, 35, 0.2), J(JID_RLEG_4, -90, 0.2), J(JID_RLEG_5, 55, 0.2), J(JID_RLEG_2, 8, 0.2)}),
                F(9, 11, {J(JID_RLEG_3, 30, 0.2), J(JID_RLEG_4, -73.5, 0.2), J(JID_RLEG_5, 42, 0.2), J(JID_LLEG_2, -8, 0.2)})};
    t.variants = {ForArg(1, false, {}, "Move Left", EndNone()), Otherwise(true, {}, "Move Right", EndNone())};
    return t;
}

// Marching on the spot.
MotionTable MakeFootFall() {
    MotionTable t = Table("FootFall", 0, 11);
    t.everyCall = Join(WalkPosture(-125, 75, 0.07), {
        J(JID_LLEG_1, 0, 0.47), J(JID_RLEG_1, 0, 0.47),
        J(JID_LLEG_2, 0, 0.47), J(JID_RLEG_2, 0, 0.47),
        J(JID_LLEG_6, 0, 0.47), J(JID_RLEG_6, 0, 0.47),
    });
    t.frames = {F(0, 2, {J(JID_LLEG_3, 45, 0.25), J(JID_LLEG_4, -100, 0.25), J(JID_LLEG_5, 50, 0.25)}),
                F(3, 5, {J(JID_LLEG_3, 30, 0.25), J(JID_LLEG_4, -70, 0.25), J(JID_LLEG_5, 40, 0.25)}),
                F(6, 8, {J(JID_RLEG_3, 45, 0.25), J(JID_RLEG_4, -100, 0.25), J(JID_RLEG_5, 50, 0.25)}),
                F(9, 11, {J(JID_RLEG_3, 30, 0.25), J(JID_RLEG_4, -70, 0.25), J(JID_RLEG_5, 40, 0.25)})};
    return t;
}

// Slow alternate leg lifts.
MotionTable MakeStaticWalk() {
    MotionTable t = Table("StaticWalk", 0, 15);
    const double g = 0.3022;
    t.frames = {F(kOpenWindow, 3, {J(JID_LLEG_3, 40, g), J(JID_LLEG_4, -80, g), J(JID_LLEG_5, 42, g)}),
                F(5, 7, {J(JID_LLEG_3, 30, g), J(JID_LLEG_4, -60, g), J(JID_LLEG_5, 32, g)}),
                F(9, 11, {J(JID_RLEG_3, 40, g), J(JID_RLEG_4, -80, g), J(JID_RLEG_5, 42, g)}),
                F(13, 15, {J(JID_RLEG_3, 30, g), J(JID_RLEG_4, -60, g), J(JID_RLEG_5, 32, g)})};
    return t;
}

// A step whose shape (parameters a1 to a4) is chosen by the argument.
MotionTable MakeStep() {
    MotionTable t = Table("Step", 0, 13);
    const double g = 0.3;
    t.frames = {F(kOpenWindow, 3, {J(JID_LLEG_3, 40, g), J(JID_LLEG_4, -80, g), J(JID_LLEG_5, 40, g), J(JID_RLEG_2, 0, g)}),
                F(4, 6, {P(JID_RLEG_3, 0, g), P(JID_RLEG_4, 1, g), P(JID_RLEG_5, 2, g),
                         J(JID_LLEG_3, 30, g), J(JID_LLEG_4, -60, g), J(JID_LLEG_5, 30, g), P(JID_LLEG_2, 3, g)}),
                F(8, 10, {J(JID_RLEG_3, 40, g), J(JID_RLEG_4, -80, g), J(JID_RLEG_5, 40, g), J(JID_LLEG_2, 0, g)}),
                F(11, 13, {P(JID_LLEG_3, 0, g), P(JID_LLEG_4, 1, g), P(JID_LLEG_5, 2, g),
                           J(JID_RLEG_3, 30, g), J(JID_RLEG_4, -60, g), J(JID_RLEG_5, 30, g), P(JID_RLEG_2, 3, g)})};
    //                      a1   a2   a3  a4
    t.variants = {ForArg(0, false, {26, -64, 38, 0}, "", EndNone()),
                  ForArg(3, false, {30, -60, 30, -5}, "", EndNone()),
                  ForArg(6, false, {34, -56, 22, 0}, "", EndNone()),
                  ForArg(9, false, {30, -60, 30, 5}, "", EndNone()),
                  Otherwise(false, {30, -60, 30, 0}, "", EndNone())};
    return t;
}

// Turning step to the left; parameters: the two hip yaw-pitch targets.
MotionTable MakeTurnLeft() {
    MotionTable t = Table("TurnLeft", 0, 11);
    const double g = 0.3;
    t.everyCall = Join(WalkPosture(-125, 75, 0.37), {
        J(JID_LLEG_2, 0, g), J(JID_RLEG_2, 0, g),
        J(JID_LLEG_6, 0, g), J(JID_RLEG_6, 0, g),
    });
    t.frames = {F(0, 2, {J(JID_LLEG_3, 40, g), J(JID_LLEG_4, -100, g), J(JID_LLEG_5, 58, g), P(JID_LLEG_1, 0, g)}),
                F(3, 5, {J(JID_LLEG_3, 30, g), J(JID_LLEG_4, -70, g), J(JID_LLEG_5, 42, g), P(JID_RLEG_1, 0, g)}),
                F(6, 8, {J(JID_RLEG_3, 40, g), J(JID_RLEG_4, -100, g), J(JID_RLEG_5, 58, g), P(JID_RLEG_1, 1, g)}),
                F(9, 11, {J(JID_RLEG_3, 30, g), J(JID_RLEG_4, -70, g), J(JID_RLEG_5, 42, g), P(JID_LLEG_1, 1, g)})};
    t.variants = {ForArg(1, false, {-7.5, 9.5}, "", EndNone()), Otherwise(false, {-5, 5}, "", EndNone())};
    t.sEndLine = "BodyAng   ";
    t.bEndBodyAng = true;
    return t;
}

// Turning step to the right; parameters: the two hip yaw-pitch targets.
MotionTable MakeTurnRight() {
    MotionTable t = Table("TurnRight", 0, 11);
    const double g = 0.33;
    t.everyCall = Join(WalkPosture(-125, 75, 0.37), {
        J(JID_LLEG_2, 0, g), J(JID_RLEG_2, 0, g),
        J(JID_LLEG_6, 0, g), J(JID_RLEG_6, 0, g),
    });
    t.frames = {F(0, 2, {J(JID_RLEG_3, 40, g), J(JID_RLEG_4, -100, g), J(JID_RLEG_5, 55, g), P(JID_RLEG_1, 0, g)}),
                F(3, 5, {J(JID_RLEG_3, 30, g), J(JID_RLEG_4, -70, g), J(JID_RLEG_5, 42, g), P(JID_LLEG_1, 0, g)}),
                F(6, 8, {J(JID_LLEG_3, 40, g), J(JID_LLEG_4, -100, g), J(JID_LLEG_5, 55, g), P(JID_LLEG_1, 1, g)}),
                F(9, 11, {J(JID_LLEG_3, 30, g), J(JID_LLEG_4, -70, g), J(JID_LLEG_5, 42, g), P(JID_RLEG_1, 1, g)})};
    t.variants = {ForArg(1, false, {-7.5, 8.5}, "", EndNone()), Otherwise(false, {-5, 5}, "", EndNone())};
    t.sEndLine = "BodyAng   ";
    t.bEndBodyAng = true;
    return t;
}

// Ready stance with bent knees.
MotionTable MakeSquat() {
    MotionTable t = Table("Squat", 0, 29);
    t.frames = {F(1, 29, {
        J(JID_HEAD_1, 0, 0.07),    J(JID_HEAD_2, 0, 0.07),
        J(JID_LARM_1, -125, 0.1),  J(JID_RARM_1, -125, 0.1),
        J(JID_LARM_2, 0, 0.1),     J(JID_RARM_2, 0, 0.1),
        J(JID_LARM_3, -90, 0.1),   J(JID_RARM_3, 90, 0.1),
        J(JID_LARM_4, -45, 0.1),   J(JID_RARM_4, 45, 0.1),
        J(JID_LLEG_1, 0, 0.1),     J(JID_RLEG_1, 0, 0.1),
        J(JID_LLEG_2, 0, 0.1),     J(JID_RLEG_2, 0, 0.1),
        J(JID_LLEG_3, 30, 0.1),    J(JID_RLEG_3, 30, 0.1),
        J(JID_LLEG_4, -70, 0.1),   J(JID_RLEG_4, -70, 0.1),
        J(JID_LLEG_5, 40, 0.1),    J(JID_RLEG_5, 40, 0.1),
        J(JID_LLEG_6, 0, 0.1),     J(JID_RLEG_6, 0, 0.1),
    })};
    t.sEndLine = "Squat over Squat over Squat over Squat over Squat over Squat over ";
    return t;
}

// Strong kick with the right foot.
MotionTable MakeKickRight() {
    MotionTable t = Table("KickRight", 0, 109);
    t.bKick = true;
    //            window   gain  arm1 L/R   hip roll L/R    hip pitch L/R    knee L/R         ankle pitch L/R  ankle roll L/R
    t.frames = {Body(0, 19, 0.05, -80, -80, 0, 0,           0, 0,            0, 0,            0, 0,            0, 0),
                Body(21, 44, 0.05, -80, -80, -8.32, -8.86,  8.28, 8.45,      -32.07, -46.29,  23.53, 27.84,    8.99, 8.86),
                Body(46, 69, 0.05, -80, -80, -10.23, -8.86, -25.28, -38.45,  -12.07, -74.26,  23.53, 62.52,    10.99, 8.86),
                Body(71, 89, 0.4, -80, -80, -10.23, -8.86,  -46.28, 80,      -52.07, 0,       23.53, -10,      10.99, 8.86),
                Body(91, 109, 0.1, 0, 0, 0, 0,              0, 0,            0, 0,            0, 0,            0, 0)};
    return t;
}

// Strong kick with the left foot: the right kick's legs mirrored, except the
// kicking ankle pitch of the swing (-30 where the right kick has -10).
MotionTable MakeKickLeft() {
    MotionTable t = Table("KickLeft", 0, 109);
    t.bKick = true;
    //            window   gain  arm1 L/R   hip roll L/R    hip pitch L/R    knee L/R         ankle pitch L/R  ankle roll L/R
    t.frames = {Body(0, 19, 0.05, -80, -80, 0, 0,           0, 0,            0, 0,            0, 0,            0, 0),
                Body(21, 44, 0.05, -80, -80, 8.86, 8.32,    8.45, 8.28,      -46.29, -32.07,  27.84, 23.53,    -8.86, -8.99),
                Body(46, 69, 0.05, -80, -80, 8.86, 10.23,   -38.45, -25.28,  -74.26, -12.07,  62.52, 23.53,    -8.86, -10.99),
                Body(71, 89, 0.4, -80, -80, 8.86, 10.23,    80, -46.28,      0, -52.07,       -30, 23.53,      -8.86, -10.99),
                Body(91, 109, 0.1, 0, 0, 0, 0,              0, 0,            0, 0,            0, 0,            0, 0)};
    return t;
}

// Small kick with the right foot.
MotionTable MakeKickSmallRight() {
    MotionTable t = Table("KickSmallRight", 0, 89);
    t.bKick = true;
    //            window   gain   arm1 L/R   hip roll L/R    hip pitch L/R   knee L/R         ankle pitch L/R  ankle roll L/R
    t.frames = {Body(0, 24, 0.05, -80, -80, -8.32, -8.86,  8.28, 8.45,     -32.07, -46.29,  23.53, 27.84,    8.99, 8.86),
                Body(26, 49, 0.075, -80, -80, -8.23, -8.86, -8.28, 18.45,   -22.07, -84.26,  23.53, 42.52,    8.99, 8.86),
                Body(51, 69, 0.4, -80, -80, -8.23, -8.86,  -15.28, 40,     -22.07, 0,       23.53, -5,       8.99, 8.86),
                Body(71, 89, 0.2, -80, -80, -8.23, -8.86,  -8.28, 18.45,   -22.07, -84.26,  23.53, 42.52,    8.99, 8.86)};
    return t;
}

// The exact mirror of a motion (left and right leg joints exchanged, hip and
// ankle roll targets negated), under another name.
MotionTable Mirrored(MotionTable t, const string& sName) {
    t.sName = sName;
    t.variants = {Otherwise(true, {}, "", EndNone())};
    return t;
}

// Strong kick with the right foot that ends standing. The seed kick's lean,
// draw-back and swing, changed where they made the robot fall on its back:
// during the swing the support leg bends back less (hip pitch -35, knee -35
// where the seed kick has -46.28 and -52.07), the swing lasts only until the
// ball has been struck (8 cycles), and instead of straightening at once the
// robot catches itself over the support foot, puts the kicking foot down
// beside it with both knees bent, and only then stops leaning sideways. While
// it catches itself and puts the foot down the arms are brought halfway to the
// front (shoulder pitch -40), which brings the torso, tilted back by the swing,
// upright sooner. It ends in a low stance (hip pitch 20, knee -40, ankle pitch
// 20), feet flat.
MotionTable MakeSteadyKickRight() {
    MotionTable t = MakeKickRight();
    t.sName = "SteadyKickRight";
    t.lEnd = 170;
    t.frames.resize(3); // the seed kick's straightening, lean and draw-back
    //                     window    gain  arm1 L/R   hip roll L/R    hip pitch L/R    knee L/R         ankle pitch L/R  ankle roll L/R
    const MotionFrame rest[] = {
        Body(71, 78, 0.4, -80, -80, -10.23, -8.86,   -35, 80,         -35, 0,          23.53, -10,      10.99, 8.86),
        // catch: the support leg under the torso, the kicking leg drawn in, arms halfway to the front
        Body(79, 100, 0.2, -40, -40, -8.32, -8.86,   0, 20,           -30, -40,        30, 20,          8.99, 8.86),
        // the kicking foot down beside the support foot, still leaning
        Body(101, 140, 0.05, -40, -40, -8.32, -8.86, 20, 20,          -40, -40,        20, 20,          8.99, 8.86),
        // upright over both feet
        Body(141, 170, 0.03, -80, -80, 0, 0,         20, 20,          -40, -40,        20, 20,          0, 0)};
    t.frames.insert(t.frames.end(), begin(rest), end(rest));
    return t;
}

// The steady kick for robot types 1 (longer legs and arms) and 4 (toes): the
// same, but the arms stay forward (shoulder pitch -20) in the last frame
// instead of going back to -80. With the arms back, the type 1 robot, standing
// higher in the same low stance, tipped over backward within 1.5 s after the
// kick in 6 of 20 trials, and the type 4 robot did so after the left kick with
// two steps before it in 8 of 80.
MotionTable MakeSteadyKickRightArmsForward() {
    MotionTable t = MakeSteadyKickRight();
    t.sName = "SteadyKickRight_ArmsForward";
    //                          window    gain  arm1 L/R  hip roll L/R  hip pitch L/R  knee L/R   ankle pitch L/R  ankle roll L/R
    t.frames.back() = Body(141, 170, 0.03, -20, -20, 0, 0,         20, 20,        -40, -40,  20, 20,          0, 0);
    return t;
}

// Tuned values written over a built table: the first row of a joint among rows, and every
// row of a joint in a frame.
void SetFirstTarget(Rows& rows, int iJoint, double dTarget) {
    for (MotionRow& r : rows)
        if (r.iJoint == iJoint) {
            r.dTarget = dTarget;
            return;
        }
}

void SetTargets(MotionFrame& f, int iJoint, double dTarget) {
    for (MotionRow& r : f.rows)
        if (r.iJoint == iJoint) r.dTarget = dTarget;
}

// The walk's steering rows (by the argument's sign) played for the steering arguments 1 and -1
// alone, so that the stop (argument 10) plays what walking straight plays.
void SteerForArgumentsOneAlone(Rows& rows) {
    for (MotionRow& r : rows) {
        if (r.iCond == COND_ALWAYS) continue;
        r.iCondArg = r.iCond == COND_ARG_POSITIVE ? 1 : -1;
        r.iCond = COND_ARG_EQUALS;
    }
}

// A fast forward gait, tuned by tools/optimize in four runs (walk 10 s and stop, with the
// heading hold of --gait=fast; the last three with a fall scored far below any walk, the last
// also with the torso's lowest tilt): larger leg speeds (gain 0.0158, not 0.01), the swing
// leg's hip and ankle moved. It slows in ten gait cycles instead of two (it fell in 7 of 60
// stops in five, in none of 60 in ten). Its straight rows are trimmed (both ankle rolls and
// both hips' yaw) so that it goes nearly straight by itself: every lean of the heading hold
// shakes the gait, and the less it has to steer the straighter the walk ends. Its steering
// rows play for chosen arguments alone (the stop's argument 10 steered left through the whole
// slowing when they played by sign): 1 and -1 lean both ankles to the left or the right as
// the skills steer; the hold steers back a small turn with 2 and -2 (about 1 degree) and a
// larger one with 3 and -3. The trims and the hold's leans were tuned together with the hold
// (tools/optimize, 12 values), then the skills' leans on walks that steer for 10 s. The ankle
// rolls of the straight rows and of the hold's leans move at half the built-in walk's gain
// (0.0025): a lean eased in shakes the gait less, and the heading wandered less (walks of
// 10 s turned beyond 5 degrees in 18 of 1 800 instead of 52). The skills' leans keep the
// built-in gain: eased in as well, the walks that steer fell after the stop far more. In trials
// it walks 0.9 m/s; in play the field player falls far more with it, so it is not part of the
// play profile.
MotionTable MakeWalkFast() {
    const double kHoldAnkleGain = 0.0025;
    MotionTable t = MakeWalk();
    t.sName = "Walk_Fast";
    SetFirstTarget(t.everyCall, JID_LLEG_2, 1.380799);
    SetFirstTarget(t.everyCall, JID_RLEG_2, 1.2777);
    SetFirstTarget(t.everyCall, JID_LLEG_6, 2.538895);
    SetFirstTarget(t.everyCall, JID_RLEG_6, -0.164827);
    SetFirstTarget(t.everyCall, JID_LLEG_1, 0.501786);
    SetFirstTarget(t.everyCall, JID_RLEG_1, 2.734379);
    SteerForArgumentsOneAlone(t.everyCall);
    // The ankle rolls (left, right) for each steering argument: firm left and right, then fine.
    const struct {
        int iArg;
        double dL6, dR6;
    } lean[] = {{1, 5.02807, 0.426565},   {-1, -2.724038, -3.743256}, {2, 3.395955, 0.877765},
                {-2, 1.30628, -1.662901}, {3, 4.501957, 2.252703},    {-3, -0.966835, -2.893781}};
    for (const auto& l : lean) {
        if (l.iArg == 1 || l.iArg == -1) {
            // the built-in walk's steering rows
            for (MotionRow& r : t.everyCall)
                if (r.iCond == COND_ARG_EQUALS && r.iCondArg == l.iArg) r.dTarget = r.iJoint == JID_LLEG_6 ? l.dL6 : l.dR6;
            continue;
        }
        t.everyCall.push_back(IfArg(l.iArg, S(JID_LLEG_6, l.dL6, kHoldAnkleGain)));
        t.everyCall.push_back(IfArg(l.iArg, S(JID_RLEG_6, l.dR6, kHoldAnkleGain)));
    }
    // The straight rows' ankle rolls (the first rows of those joints) ease in as the hold's leans do.
    for (MotionRow& r : t.everyCall)
        if ((r.iJoint == JID_LLEG_6 || r.iJoint == JID_RLEG_6) && r.iCond != COND_ARG_EQUALS) r.dGain = kHoldAnkleGain;
    const double g = 0.015837;
    //                               L3         R3         L4          R4          L5         R5
    t.frames = {Gait(0, 2, g, 34.744663, 29.531286, -85.882093, -63.931873, 61.352853, 43.580734),
                Gait(3, 5, g, 44.68404, 22.095717, -70.641462, -68.69699, 31.74194, 60.357735),
                Gait(6, 8, g, 29.531286, 34.744663, -63.931873, -85.882093, 43.580734, 61.352853),
                Gait(9, 11, g, 22.095717, 44.68404, -68.69699, -70.641462, 60.357735, 31.74194)};
    t.variants = {ForArg(10, false, {}, "", Lower(1.9365, 10)), Otherwise(false, {}, "", Raise(10, 30, false))};
    return t;
}

// The squat that ends the fast walk's stop: the squat with the hips bent 40 degrees, not 30,
// so that the torso leans 10 degrees forward. Out of the fast walk's slowing the robot rocks
// forward and back; from the upright squat it went on back and fell in 24 of 840 stops (with
// the hips at 25 degrees in 63 of 280), leaning forward in 7 of 2240 (at 45 degrees 15 of
// 2800, at 50 degrees 17 of 1120, more of them forward).
MotionTable MakeSquatFast() {
    MotionTable t = MakeSquat();
    t.sName = "Squat_Fast";
    for (MotionRow& r : t.frames.at(0).rows)
        if (r.iJoint == JID_LLEG_3 || r.iJoint == JID_RLEG_3) r.dTarget = 40;
    return t;
}

// The play profile's walk: the built-in gait with its steering tuned by tools/optimize (10
// values, 20 generations of 12 candidates, six 10 s walks each steering left and right in
// turn, scored by the turn up to 6 degrees a second and by the speed, -2 for a fall). The
// built-in walk steers by leaning both ankles (2.8 degrees to the left, -2.3 to the right), and
// steering for 20 s on end threw it in about half the trials; the tuned walk leans less (0.70
// and -1.83) and turns the hips' yaw in each step, and turns 7 to 9 degrees a second either
// way. Its steering rows play for the steering arguments 1 and -1 alone, so that its stop
// (argument 10) does not lean, where the built-in walk leans left through the whole slowing.
// Walking straight it plays the built-in walk's rows.
MotionTable MakeWalkMatch() {
    MotionTable t = MakeWalk();
    t.sName = "Walk_Match";
    SteerForArgumentsOneAlone(t.everyCall);
    for (MotionRow& r : t.everyCall)
        if (r.iCond == COND_ARG_EQUALS) r.dTarget = r.iCondArg > 0 ? 0.697021 : -1.82933;
    // The hip yaw of each quarter of the gait cycle, steering left and right.
    const struct {
        int iJoint;
        double dLeft, dRight;
    } yaw[4] = {{JID_LLEG_1, 2.446796, 0.917212},
                {JID_RLEG_1, 3.160007, 0.958468},
                {JID_RLEG_1, -2.330414, -0.975645},
                {JID_LLEG_1, 3.648598, -1.459854}};
    for (size_t i = 0; i < 4; ++i) {
        Rows& rows = t.frames.at(i).rows;
        rows.insert(rows.begin(), {IfArg(1, S(yaw[i].iJoint, yaw[i].dLeft, 0.01)),
                                   IfArg(-1, S(yaw[i].iJoint, yaw[i].dRight, 0.01))});
    }
    return t;
}

// The values tools/optimize tunes in the steady kick: the draw-back (frame 2) and the swing
// (frame 3) of the kicking leg (right), with the support leg's lean and bend.
struct SteadyKickTuning {
    long lBackTo;
    double dBackLeanHipRoll, dBackHipRoll, dBackHip, dBackKnee, dBackAnkle, dBackLeanAnkleRoll;
    long lSwingTo;
    double dSwingGain, dSwingHipRoll, dSwingSupportHip, dSwingHip, dSwingSupportKnee, dSwingKnee, dSwingAnkle;
};

MotionTable TunedSteadyKickRight(const char* sName, const SteadyKickTuning& k) {
    MotionTable t = MakeSteadyKickRight();
    t.sName = sName;
    MotionFrame& back = t.frames[2];
    back.lTo = k.lBackTo;
    SetTargets(back, JID_LLEG_2, k.dBackLeanHipRoll);
    SetTargets(back, JID_RLEG_2, k.dBackHipRoll);
    SetTargets(back, JID_RLEG_3, k.dBackHip);
    SetTargets(back, JID_RLEG_4, k.dBackKnee);
    SetTargets(back, JID_RLEG_5, k.dBackAnkle);
    SetTargets(back, JID_LLEG_6, k.dBackLeanAnkleRoll);
    MotionFrame& swing = t.frames[3];
    swing.lTo = k.lSwingTo;
    swing.dGain = k.dSwingGain;
    SetTargets(swing, JID_RLEG_2, k.dSwingHipRoll);
    SetTargets(swing, JID_LLEG_3, k.dSwingSupportHip);
    SetTargets(swing, JID_RLEG_3, k.dSwingHip);
    SetTargets(swing, JID_LLEG_4, k.dSwingSupportKnee);
    SetTargets(swing, JID_RLEG_4, k.dSwingKnee);
    SetTargets(swing, JID_RLEG_5, k.dSwingAnkle);
    return t;
}

// The play profile's steady kick, tuned by tools/optimize in two runs (the ball 0.2 to 0.22 m
// ahead, then 0.193 to 0.215 m, with and without two steps before it), started from the kick
// below with the support leg's hip, knee and ankle in the draw-back and its ankle in the swing
// added: a deeper draw-back with the support leg lower and leaning forward, and a wider, faster
// swing. In trials it carries a ball 0.2 m ahead 7.0 to 7.2 m and one 0.24 m ahead 5.8 m, but
// misses one 0.19 m ahead or closer, where the kick skill plays the kicks below. The left kick
// is its mirror.
MotionTable MakeSteadyKickRightMatch() {
    MotionTable t = TunedSteadyKickRight("SteadyKickRight_Match",
                                         {67, -10.091273, -9.965104, -47.598417, -71.868675, 68.721582, 13.034311,
                                          76, 0.413427, -7.509934, -42.024169, 98.412171, -44.447932, -18.570117,
                                          -22.658248});
    SetTargets(t.frames[2], JID_LLEG_3, -30.552534);
    SetTargets(t.frames[2], JID_LLEG_4, -11.852931);
    SetTargets(t.frames[2], JID_LLEG_5, 29.321761);
    SetTargets(t.frames[3], JID_LLEG_5, 18.348355);
    // The recovery after the swing, tuned by a third run on whether the robot stood (the
    // ball 0.195 to 0.215 m ahead, most kicks after two steps): slower and shorter, the
    // support leg more bent with its hip back, the kicking leg drawn in less and its roll
    // almost level; the settle after it a little faster.
    MotionFrame& rec = t.frames[4];
    rec.lTo = 96;
    rec.dGain = 0.170688;
    SetTargets(rec, JID_LLEG_2, -9.194626);
    SetTargets(rec, JID_RLEG_2, -3.712789);
    SetTargets(rec, JID_LLEG_3, -6.972726);
    SetTargets(rec, JID_RLEG_3, 11.311055);
    SetTargets(rec, JID_LLEG_4, -38.396151);
    SetTargets(rec, JID_RLEG_4, -43.191836);
    SetTargets(rec, JID_LLEG_5, 34.502129);
    SetTargets(rec, JID_RLEG_5, 18.648532);
    SetTargets(rec, JID_LLEG_6, 7.788418);
    t.frames[5].dGain = 0.060726;
    return t;
}

// The profile's steady kick for a ball 0.18 to 0.2 m ahead of the torso, tuned by
// tools/optimize with the ball 0.19 to 0.21 m ahead: a deeper draw-back, a slower and shorter
// swing of the hip with the knee a little bent, the support leg lower. In trials it carries a
// ball 0.185 to 0.19 m ahead 7.0 m and one 0.2 m ahead 6.6 m.
MotionTable MakeSteadyKickRightMid() {
    return TunedSteadyKickRight("SteadyKickRight_Mid",
                                {70, -8.1686, -12.0983, -41.9919, -77.9559, 69.9755, 11.614,
                                 78, 0.3198, -8.8701, -40.7442, 70.8977, -45.5069, -6.0672, -10.0008});
}

// The play profile's steady kick for a ball close to the feet (0.16 to 0.18 m ahead of the
// torso, where the kick above meets it from above and it rolls under 1 m), tuned by
// tools/optimize on such balls: a higher draw-back that ends sooner, and a faster, shorter
// swing with the knee bent more. In trials it carries a ball 0.16 to 0.2 m ahead 5.6 to 6.5 m,
// and one 0.21 m ahead or farther under 3 m.
MotionTable MakeSteadyKickRightClose() {
    return TunedSteadyKickRight("SteadyKickRight_Close",
                                {67, -10.340916, -6.716623, -38.100239, -89.679484, 73.821567, 11.952083,
                                 76, 0.473216, -12.631932, -29.450142, 71.959626, -44.135686, -26.849122, -8.514887});
}

// Preparation before climbing from the front.
MotionTable MakePrepareToGetUp() {
    MotionTable t = Table("PrepareToGetUp", 0, 69);
    t.frames = {F(1, 69, {
        J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
        J(JID_LARM_1, 0, 0.1),     J(JID_RARM_1, 0, 0.1),
        J(JID_LARM_2, 0, 0.1),     J(JID_RARM_2, 0, 0.1),
        J(JID_LARM_3, 0, 0.1),     J(JID_RARM_3, 0, 0.1),
        J(JID_LARM_4, 0, 0.1),     J(JID_RARM_4, 0, 0.2),
        J(JID_LLEG_1, 0, 0.2),     J(JID_RLEG_1, 0, 0.2),
        J(JID_LLEG_2, 40, 0.2),    J(JID_RLEG_2, -40, 0.2),
        J(JID_LLEG_3, 40, 0.2),    J(JID_RLEG_3, 40, 0.2),
        J(JID_LLEG_4, -100, 0.2),  J(JID_RLEG_4, -100, 0.2),
        J(JID_LLEG_5, 0, 0.2),     J(JID_RLEG_5, 0, 0.2),
        J(JID_LLEG_6, 0, 0.2),     J(JID_RLEG_6, 0, 0.2),
    })};
    return t;
}

// Climbing up from lying on the front.
MotionTable MakeClimbFaceDown() {
    MotionTable t = Table("Climb_FaceDown", 0, 135);
    t.frames = {
        F(1, 35, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, -30, 0.1),
            J(JID_LARM_1, -50, 0.6),   J(JID_RARM_1, -50, 0.6),
            J(JID_LARM_2, 30, 0.4),    J(JID_RARM_2, -30, 0.4),
            J(JID_LARM_3, -90, 0.1),   J(JID_RARM_3, 90, 0.1),
            J(JID_LARM_4, -75, 0.4),   J(JID_RARM_4, 75, 0.4),
            J(JID_LLEG_1, -70, 0.2),   J(JID_RLEG_1, -70, 0.2),
            J(JID_LLEG_2, 0, 0.2),     J(JID_RLEG_2, 0, 0.2),
            J(JID_LLEG_3, 90, 0.2),    J(JID_RLEG_3, 90, 0.2),
            J(JID_LLEG_4, 0, 0.2),     J(JID_RLEG_4, 0, 0.2),
            J(JID_LLEG_5, 0, 0.2),     J(JID_RLEG_5, 0, 0.2),
            J(JID_LLEG_6, 0, 0.2),     J(JID_RLEG_6, 0, 0.2),
        }),
        F(37, 71, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 30, 0.1),
            J(JID_LARM_1, -50, 0.6),   J(JID_RARM_1, -50, 0.6),
            J(JID_LARM_2, 30, 0.4),    J(JID_RARM_2, -30, 0.4),
            J(JID_LARM_3, -90, 0.1),   J(JID_RARM_3, 90, 0.1),
            J(JID_LARM_4, -75, 0.4),   J(JID_RARM_4, 75, 0.4),
            J(JID_LLEG_1, -90, 0.4),   J(JID_RLEG_1, -90, 0.4),
            J(JID_LLEG_2, -100, 0.4),  J(JID_RLEG_2, 100, 0.4),
            J(JID_LLEG_3, 65, 0.4),    J(JID_RLEG_3, 65, 0.4),
            J(JID_LLEG_4, -130, 0.4),  J(JID_RLEG_4, -130, 0.4),
            J(JID_LLEG_5, 50, 0.2),    J(JID_RLEG_5, 50, 0.2),
            J(JID_LLEG_6, -5, 0.4),    J(JID_RLEG_6, 5, 0.4),
        }),
        F(73, 99, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, -34, 0.1),   J(JID_RARM_1, -34, 0.1),
            J(JID_LARM_2, 0, 0.1),     J(JID_RARM_2, 0, 0.1),
            J(JID_LARM_3, 0, 0.1),     J(JID_RARM_3, 0, 0.1),
            J(JID_LARM_4, 0, 0.1),     J(JID_RARM_4, 0, 0.1),
            J(JID_LLEG_1, -90, 0.1),   J(JID_RLEG_1, -90, 0.1),
            J(JID_LLEG_2, 0, 0.1),     J(JID_RLEG_2, 0, 0.1),
            J(JID_LLEG_3, 100, 0.1),   J(JID_RLEG_3, 100, 0.1),
            J(JID_LLEG_4, -130, 0.1),  J(JID_RLEG_4, -130, 0.1),
            J(JID_LLEG_5, 5, 0.15),    J(JID_RLEG_5, 5, 0.15),
            J(JID_LLEG_6, -20, 0.15),  J(JID_RLEG_6, 20, 0.15),
        }),
        F(101, 135, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, -80, 0.1),   J(JID_RARM_1, -80, 0.1),
            J(JID_LARM_2, 0, 0.1),     J(JID_RARM_2, 0, 0.1),
            J(JID_LARM_3, -90, 0.1),   J(JID_RARM_3, 90, 0.1),
            J(JID_LARM_4, -95, 0.1),   J(JID_RARM_4, 95, 0.1),
            J(JID_LLEG_1, 0, 0.1),     J(JID_RLEG_1, 0, 0.1),
            J(JID_LLEG_2, 0, 0.2),     J(JID_RLEG_2, 0, 0.2),
            J(JID_LLEG_3, 40.9, 0.2),  J(JID_RLEG_3, 40.9, 0.2),
            J(JID_LLEG_4, -65.9, 0.15), J(JID_RLEG_4, -65.9, 0.2),
            J(JID_LLEG_5, 35, 0.15),   J(JID_RLEG_5, 35, 0.15),
            J(JID_LLEG_6, 0, 0.22),    J(JID_RLEG_6, 0, 0.22),
        })};
    return t;
}

// Climbing up from the front for robot type 1 (longer legs): the same, but it
// rises from the crouch more slowly (gain 0.1 instead of 0.2 and 0.15 for hip
// pitch, knee and ankle pitch in the last frame). At the standard speed the
// longer legs threw the torso past the feet and it fell on its front again.
MotionTable MakeClimbFaceDownType1() {
    MotionTable t = MakeClimbFaceDown();
    t.sName = "Climb_FaceDown_Type1";
    for (MotionRow& row : t.frames.back().rows)
        if (row.iJoint >= JID_LLEG_3 && row.iJoint <= JID_RLEG_5) row.dGain = 0.1;
    return t;
}

// Climbing up from lying on the back.
MotionTable MakeClimbFaceUp() {
    MotionTable t = Table("Climb_FaceUp", 0, 224);
    t.frames = {
        F(1, 49, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, -90, 0.4),   J(JID_RARM_1, -90, 0.4),
            J(JID_LARM_2, 30, 0.4),    J(JID_RARM_2, -30, 0.4),
            J(JID_LARM_3, -90, 0.4),   J(JID_RARM_3, 90, 0.4),
            J(JID_LARM_4, 0, 0.4),     J(JID_RARM_4, 0, 0.4),
            J(JID_LLEG_1, 0, 0.4),     J(JID_RLEG_1, 0, 0.4),
            J(JID_LLEG_2, 0, 0.4),     J(JID_RLEG_2, 0, 0.4),
            J(JID_LLEG_3, 0, 0.1),     J(JID_RLEG_3, 0, 0.1),
            J(JID_LLEG_4, 0, 0.4),     J(JID_RLEG_4, 0, 0.4),
            J(JID_LLEG_5, 0, 0.1),     J(JID_RLEG_5, 0, 0.1),
            J(JID_LLEG_6, 0, 0.4),     J(JID_RLEG_6, 0, 0.4),
        }),
        F(51, 84, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, 30, 0.4),    J(JID_RARM_1, 30, 0.4),
            J(JID_LARM_2, 0, 0.4),     J(JID_RARM_2, 0, 0.4),
            J(JID_LARM_3, -90, 0.4),   J(JID_RARM_3, 90, 0.4),
            J(JID_LARM_4, 0, 0.4),     J(JID_RARM_4, 0, 0.4),
            J(JID_LLEG_1, 0, 0.4),     J(JID_RLEG_1, 0, 0.4),
            J(JID_LLEG_2, 0, 0.4),     J(JID_RLEG_2, 0, 0.4),
            J(JID_LLEG_3, 100, 0.1),   J(JID_RLEG_3, 100, 0.1),
            J(JID_LLEG_4, 0, 0.4),     J(JID_RLEG_4, 0, 0.4),
            J(JID_LLEG_5, 0, 0.1),     J(JID_RLEG_5, 0, 0.1),
            J(JID_LLEG_6, 0, 0.4),     J(JID_RLEG_6, 0, 0.4),
        }),
        F(86, 114, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, 35, 0.25),   J(JID_RARM_1, 35, 0.25),
            J(JID_LARM_2, 0, 0.15),    J(JID_RARM_2, 0, 0.15),
            J(JID_LARM_3, 0, 0.1),     J(JID_RARM_3, 0, 0.1),
            J(JID_LARM_4, 0, 0.1),     J(JID_RARM_4, 0, 0.1),
            J(JID_LLEG_1, -50, 0.2),   J(JID_RLEG_1, -50, 0.2),
            J(JID_LLEG_2, -30, 0.2),   J(JID_RLEG_2, 30, 0.2),
            J(JID_LLEG_3, 100, 0.2),   J(JID_RLEG_3, 100, 0.2),
            J(JID_LLEG_4, 0, 0.2),     J(JID_RLEG_4, 0, 0.2),
            J(JID_LLEG_5, 0, 0.2),     J(JID_RLEG_5, 0, 0.2),
            J(JID_LLEG_6, 0, 0.2),     J(JID_RLEG_6, 0, 0.2),
        }),
        F(116, 144, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, -24, 0.1),   J(JID_RARM_1, -24, 0.1),
            J(JID_LARM_2, 0, 0.1),     J(JID_RARM_2, 0, 0.1),
            J(JID_LARM_3, 0, 0.1),     J(JID_RARM_3, 0, 0.1),
            J(JID_LARM_4, 0, 0.1),     J(JID_RARM_4, 0, 0.1),
            J(JID_LLEG_1, -90, 0.1),   J(JID_RLEG_1, -90, 0.1),
            J(JID_LLEG_2, 50, 0.1),    J(JID_RLEG_2, -50, 0.1),
            J(JID_LLEG_3, 100, 0.1),   J(JID_RLEG_3, 100, 0.1),
            J(JID_LLEG_4, -130, 0.1),  J(JID_RLEG_4, -130, 0.1),
            J(JID_LLEG_5, -45, 0.15),  J(JID_RLEG_5, -45, 0.15),
            J(JID_LLEG_6, 0, 0.15),    J(JID_RLEG_6, 0, 0.15),
        }),
        F(146, 179, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, -34, 0.1),   J(JID_RARM_1, -34, 0.1),
            J(JID_LARM_2, 0, 0.1),     J(JID_RARM_2, 0, 0.1),
            J(JID_LARM_3, 0, 0.1),     J(JID_RARM_3, 0, 0.1),
            J(JID_LARM_4, 0, 0.1),     J(JID_RARM_4, 0, 0.1),
            J(JID_LLEG_1, -90, 0.1),   J(JID_RLEG_1, -90, 0.1),
            J(JID_LLEG_2, 0, 0.1),     J(JID_RLEG_2, 0, 0.1),
            J(JID_LLEG_3, 100, 0.1),   J(JID_RLEG_3, 100, 0.1),
            J(JID_LLEG_4, -130, 0.1),  J(JID_RLEG_4, -130, 0.1),
            J(JID_LLEG_5, 5, 0.15),    J(JID_RLEG_5, 5, 0.15),
            J(JID_LLEG_6, -20, 0.15),  J(JID_RLEG_6, 20, 0.15),
        }),
        F(181, 224, {
            J(JID_HEAD_1, 0, 0.05),    J(JID_HEAD_2, 0, 0.1),
            J(JID_LARM_1, -80, 0.06),  J(JID_RARM_1, -80, 0.06),
            J(JID_LARM_2, 0, 0.06),    J(JID_RARM_2, 0, 0.06),
            J(JID_LARM_3, -90, 0.06),  J(JID_RARM_3, 90, 0.06),
            J(JID_LARM_4, -95, 0.06),  J(JID_RARM_4, 95, 0.06),
            J(JID_LLEG_1, 0, 0.06),    J(JID_RLEG_1, 0, 0.06),
            J(JID_LLEG_2, 0, 0.06),    J(JID_RLEG_2, 0, 0.06),
            J(JID_LLEG_3, 40.9, 0.1),  J(JID_RLEG_3, 40.9, 0.1),
            J(JID_LLEG_4, -65.9, 0.1), J(JID_RLEG_4, -65.9, 0.1),
            J(JID_LLEG_5, 35, 0.08),   J(JID_RLEG_5, 35, 0.08),
            J(JID_LLEG_6, 0, 0.065),   J(JID_RLEG_6, 0, 0.065),
        })};
    return t;
}

// The goalkeeper's crouch.
MotionTable MakeCatch() {
    MotionTable t = Table("Catch", 0, 39);
    t.frames = {F(1, 39, {
        J(JID_HEAD_1, 0, 0.07),    J(JID_HEAD_2, 0, 0.07),
        J(JID_LARM_1, -125, 0.1),  J(JID_RARM_1, -125, 0.1),
        J(JID_LARM_2, 30, 0.1),    J(JID_RARM_2, -30, 0.1),
        J(JID_LARM_3, -90, 0.1),   J(JID_RARM_3, 90, 0.1),
        J(JID_LARM_4, -45, 0.1),   J(JID_RARM_4, 45, 0.1),
        J(JID_LLEG_1, 0, 0.1),     J(JID_RLEG_1, 0, 0.1),
        J(JID_LLEG_2, 0, 0.1),     J(JID_RLEG_2, 0, 0.1),
        J(JID_LLEG_3, 60, 0.1),    J(JID_RLEG_3, 60, 0.1),
        J(JID_LLEG_4, -100, 0.1),  J(JID_RLEG_4, -100, 0.1),
        J(JID_LLEG_5, 60, 0.1),    J(JID_RLEG_5, 60, 0.1),
        J(JID_LLEG_6, 0, 0.1),     J(JID_RLEG_6, 0, 0.1),
    })};
    return t;
}

// The goalkeeper's dive to the left, from the squat stance (facing +x, it
// ends lying on its back, head and arms to its left; the head is not
// driven). First it throws itself over its right foot: the left leg is drawn
// up and out (hip pitch 92, knee -106, hip roll 26), the right ankle pitches
// and rolls the body over (pitch 69, roll 15), the left arm swings out to the
// side (shoulder roll 61) and both arms forward. From count 19, while it
// falls, the legs stretch (hip pitch 20, knee -27) and the arms go up over
// the head (shoulder pitch 68, the right arm rolled out -37), so that it lands
// stretched out in one line from its feet at the standing spot to its hands
// about 0.7 m to the left. The shoulders have gain 1: the joint speed limit
// for most of the way. The key frames were found by a search over the
// targets scored by motion-trial on the real server: how soon the body lies
// low over 0.3 to 0.6 m to the side.
MotionTable MakeDiveLeft() {
    MotionTable t = Table("DiveLeft", 0, 49);
    t.frames = {
        F(1, 18, {
            J(JID_LARM_1, 2, 1),       J(JID_RARM_1, 2, 1),
            J(JID_LARM_2, 61, 1),      J(JID_RARM_2, -12, 1),
            J(JID_LARM_3, 0, 0.5),     J(JID_RARM_3, 0, 0.5),
            J(JID_LARM_4, 0, 0.5),     J(JID_RARM_4, 0, 0.5),
            J(JID_LLEG_2, 26, 0.5),    J(JID_RLEG_2, 11, 0.5),
            J(JID_LLEG_3, 92, 0.5),    J(JID_RLEG_3, 48, 0.5),
            J(JID_LLEG_4, -106, 0.5),  J(JID_RLEG_4, -57, 0.5),
            J(JID_LLEG_5, 10, 0.5),    J(JID_RLEG_5, 69, 0.5),
            J(JID_LLEG_6, 3, 0.5),     J(JID_RLEG_6, 15, 0.5),
        }),
        F(19, 49, {
            J(JID_LARM_1, 68, 1),      J(JID_RARM_1, 68, 1),
            J(JID_LARM_2, 3, 1),       J(JID_RARM_2, -37, 1),
            J(JID_LARM_3, 0, 0.4),     J(JID_RARM_3, 0, 0.4),
            J(JID_LARM_4, 0, 0.4),     J(JID_RARM_4, 0, 0.4),
            J(JID_LLEG_2, 1, 0.4),     J(JID_RLEG_2, -14, 0.4),
            J(JID_LLEG_3, 20, 0.4),    J(JID_RLEG_3, 20, 0.4),
            J(JID_LLEG_4, -27, 0.4),   J(JID_RLEG_4, -27, 0.4),
            J(JID_LLEG_5, -10, 0.4),   J(JID_RLEG_5, -10, 0.4),
            J(JID_LLEG_6, -5, 0.4),    J(JID_RLEG_6, 32, 0.4),
        })};
    return t;
}

// The joint that mirrors iJoint (left and right exchanged; the head joints
// mirror themselves) and the sign its target takes in the mirror image: -1
// for the joints that turn about the forward or the up axis (head yaw,
// shoulder roll, both elbow joints, hip roll, ankle roll), 1 for the others.
int MirrorJoint(int iJoint) { return iJoint < JID_LARM_1 ? iJoint : iJoint ^ 1; }

double MirrorSign(int iJoint) {
    switch (iJoint) {
    case JID_HEAD_1:
    case JID_LARM_2: case JID_RARM_2:
    case JID_LARM_3: case JID_RARM_3:
    case JID_LARM_4: case JID_RARM_4:
    case JID_LLEG_2: case JID_RLEG_2:
    case JID_LLEG_6: case JID_RLEG_6: return -1;
    default: return 1;
    }
}

// The mirror image of a motion whose rows are all written out, arms and head
// included (Mirrored's variant flag mirrors the legs only): every row on the
// twin joint, with the target negated where MirrorSign says so.
MotionTable MirroredWholeBody(MotionTable t, const string& sName) {
    t.sName = sName;
    auto mirror = [](Rows& rows) {
        for (MotionRow& row : rows) {
            if (MirrorSign(row.iJoint) < 0 && row.dTarget != 0) row.dTarget = -row.dTarget;
            row.iJoint = MirrorJoint(row.iJoint);
        }
    };
    mirror(t.everyCall);
    for (MotionFrame& f : t.frames) mirror(f.rows);
    return t;
}

// A fall for trying out fall detection: ankle pitch target by direction
// (parameter 0), ankle pitch gain the given speed.
MotionTable MakeFallDownForTest() {
    MotionTable t = Table("FallDownForTest", -50, 149);
    t.frames = {F(1, 99, {
        J(JID_HEAD_1, 0, 0.07),    J(JID_HEAD_2, 0, 0.07),
        J(JID_LARM_1, -80, 0.37),  J(JID_RARM_1, -80, 0.37),
        J(JID_LARM_2, 0, 0.37),    J(JID_RARM_2, 0, 0.37),
        J(JID_LARM_3, 0, 0.37),    J(JID_RARM_3, 0, 0.37),
        J(JID_LARM_4, 0, 0.37),    J(JID_RARM_4, 0, 0.37),
        J(JID_LLEG_1, 0, 0.1),     J(JID_RLEG_1, 0, 0.1),
        J(JID_LLEG_2, 0, 0.1),     J(JID_RLEG_2, 0, 0.1),
        J(JID_LLEG_3, 0, 0.04),    J(JID_RLEG_3, 0, 0.04),
        J(JID_LLEG_4, 0, 0.04),    J(JID_RLEG_4, 0, 0.04),
        J(JID_LLEG_6, 0, 0.04),    J(JID_RLEG_6, 0, 0.04),
        SP(JID_LLEG_5, 0, 1),      SP(JID_RLEG_5, 0, 1),
    })};
    // argument 1: forward
    t.variants = {ForArg(1, false, {45}, "", EndNone()), Otherwise(false, {-30}, "", EndNone())};
    return t;
}

// Single-joint test motion.
MotionTable MakeTestAct() {
    MotionTable t = Table("TestAct", 0, 149);
    t.frames = {F(1, 59, {J(JID_LLEG_1, -40, 0.02)}),
                F(61, 99, {J(JID_LLEG_2, -10, 0.02)}),
                F(101, 149, {J(JID_LLEG_1, 30, 0.02)})};
    return t;
}

} // namespace

MotionTables::MotionTables()
    : Walk(MakeWalk()),
      WalkSmall(MakeWalkSmall()),
      WalkBack(MakeWalkBack("WalkBack", 1.22, 0.5, "")),
      WalkBackLeft(MakeWalkBack("WalkBackLeft", 2, 0.8, "Walk1111111111111111111111")),
      WalkBackRight(MakeWalkBack("WalkBackRight", -2.5, 0.5, "Walk------------1-------1------1--------1")),
      StopWalkBack(MakeStopWalkBack()),
      WalkBackSmall(MakeWalkBackSmall()),
      Move(MakeMove()),
      FootFall(MakeFootFall()),
      StaticWalk(MakeStaticWalk()),
      Step(MakeStep()),
      TurnLeft(MakeTurnLeft()),
      TurnRight(MakeTurnRight()),
      Squat(MakeSquat()),
      KickRight(MakeKickRight()),
      KickLeft(MakeKickLeft()),
      KickSmallRight(MakeKickSmallRight()),
      KickSmallLeft(Mirrored(MakeKickSmallRight(), "KickSmallLeft")), // the exact mirror of the right one
      SteadyKickRight(MakeSteadyKickRight()),
      SteadyKickLeft(Mirrored(MakeSteadyKickRight(), "SteadyKickLeft")),
      PrepareToGetUp(MakePrepareToGetUp()),
      Climb_FaceDown(MakeClimbFaceDown()),
      Climb_FaceUp(MakeClimbFaceUp()),
      Catch(MakeCatch()),
      DiveLeft(MakeDiveLeft()),
      DiveRight(MirroredWholeBody(MakeDiveLeft(), "DiveRight")),
      FallDownForTest(MakeFallDownForTest()),
      TestAct(MakeTestAct()),
      SteadyKickRight_ArmsForward(MakeSteadyKickRightArmsForward()),
      SteadyKickLeft_ArmsForward(Mirrored(MakeSteadyKickRightArmsForward(), "SteadyKickLeft_ArmsForward")),
      Climb_FaceDown_Type1(MakeClimbFaceDownType1()),
      Walk_Fast(MakeWalkFast()),
      Squat_Fast(MakeSquatFast()),
      Walk_Match(MakeWalkMatch()),
      SteadyKickRight_Match(MakeSteadyKickRightMatch()),
      SteadyKickLeft_Match(Mirrored(MakeSteadyKickRightMatch(), "SteadyKickLeft_Match")),
      TurnRight_Match(MirroredWholeBody(MakeTurnLeft(), "TurnRight_Match")),
      SteadyKickRight_Close(MakeSteadyKickRightClose()),
      SteadyKickLeft_Close(Mirrored(MakeSteadyKickRightClose(), "SteadyKickLeft_Close")),
      SteadyKickRight_Mid(MakeSteadyKickRightMid()),
      SteadyKickLeft_Mid(Mirrored(MakeSteadyKickRightMid(), "SteadyKickLeft_Mid")) {
    typeVariants = {{1, &SteadyKickRight, &SteadyKickRight_ArmsForward},
                    {1, &SteadyKickLeft, &SteadyKickLeft_ArmsForward},
                    {1, &Climb_FaceDown, &Climb_FaceDown_Type1},
                    {4, &SteadyKickRight, &SteadyKickRight_ArmsForward},
                    {4, &SteadyKickLeft, &SteadyKickLeft_ArmsForward}};
    // The profile's right turn is the exact mirror of the left one. The
    // built-in right turn is not: gain 0.33 against 0.3, ankle pitch 55
    // against 58, hips 8.5 against 9.5 degrees; in games the robot fell in 9
    // of 1141 right turning steps and in none of 483 left ones.
    profileVariants = {{&SteadyKickRight, &SteadyKickRight_Match},
                       {&SteadyKickLeft, &SteadyKickLeft_Match},
                       {&TurnRight, &TurnRight_Match}};
}

MotionTables& EditableMotions() {
    static MotionTables tables;
    return tables;
}

const MotionTables& Motions() { return EditableMotions(); }

const MotionTable& ForRobotType(const MotionTable& base, int iType) {
    for (const TypeVariant& v : Motions().typeVariants)
        if (v.iType == iType && v.pBase == &base) return *v.pTable;
    return base;
}

const MotionTable& ForPlayer(const MotionTable& base, int iType, bool bMatchStyle) {
    const MotionTable& own = ForRobotType(base, iType);
    if (&own != &base || !bMatchStyle || iType > 0) return own;
    for (const auto& v : Motions().profileVariants)
        if (v.first == &base) return *v.second;
    return base;
}

const MotionTable& WalkFor(int iType, bool bFastGait, bool bMatchStyle) {
    if (iType > 0) return Motions().Walk;
    if (bFastGait) return Motions().Walk_Fast;
    return bMatchStyle ? Motions().Walk_Match : Motions().Walk;
}

const MotionVariant& SelectVariant(const MotionTable& motion, int iArg) {
    for (const MotionVariant& v : motion.variants) {
        if (v.bAnyArg || v.iArg == iArg) return v;
    }
    return motion.variants.back();
}
