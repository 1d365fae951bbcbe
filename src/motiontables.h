// Key-frame tables of every scripted motion, played by ActHandle::PlayMotion.
#ifndef MOTIONTABLES_H
#define MOTIONTABLES_H

#include <climits>
#include <string>
#include <utility>
#include <vector>

// How a row's gain is scaled.
enum MotionScale {
    SCALE_NONE = 0, // the gain as written
    SCALE_SIDE = 1  // the gain times the speed variable of the joint's side
};

// When a row is played.
enum MotionCond {
    COND_ALWAYS = 0,
    COND_ARG_POSITIVE = 1, // only when the motion's argument is above 0
    COND_ARG_NEGATIVE = 2, // only when the motion's argument is below 0
    COND_ARG_EQUALS = 3    // only when the motion's argument is the row's iCondArg
};

// One AdjustHJ call: joint, target (degrees), gain, tolerance 1.
struct MotionRow {
    int iJoint;
    double dTarget; // used when iParam < 0
    double dGain;
    int iParam;     // >= 0: the target is parameter iParam of the chosen variant
    int iScale;     // MotionScale
    int iCond;      // MotionCond
    int iCondArg = 0; // the argument of COND_ARG_EQUALS
};

// The rows played while the count lies in [lFrom, lTo].
struct MotionFrame {
    long lFrom;
    long lTo;
    bool bWholeBody; // played as one DoAction call with dGain (the row gains are unused)
    double dGain;
    std::vector<MotionRow> rows;
};

// What happens to the speed variables when the motion has finished.
enum MotionEndKind {
    END_NONE = 0,
    END_RAISE = 1,    // each speed: below dLimit: += dStep; otherwise := dLimit if bElseLimit; result true
    END_LOWER = 2,    // each speed: above dLimit: -= dStep; result true when every speed equals dLimit
    END_STOP_BACK = 3 // speed at least dLimit: -= dStep, result (speed < dFinish); otherwise result false
};

struct MotionEndRule {
    int iKind;
    double dStep;
    double dLimit;
    bool bElseLimit;
    double dFinish;
};

// A form of the motion chosen by its argument.
struct MotionVariant {
    bool bAnyArg;              // matches every argument (the last variant)
    int iArg;                  // otherwise matches this argument only
    bool bMirror;              // leg joints exchanged with their twins, hip and ankle roll targets negated
    std::vector<double> adParam;
    std::string sEveryCallLine; // printed on every call once the counter runs; empty: nothing
    MotionEndRule end;
};

struct MotionTable {
    std::string sName;
    long lStart;                // count set when the counter is stopped
    long lEnd;                  // the motion ends in the first call whose count is above this
    bool bKick;                 // holds wm.m_bIsKicking true while under way
    std::string sCountPrefix;   // printed with the count as found, before the counter is started
    std::vector<MotionRow> everyCall;
    std::vector<MotionFrame> frames; // in play order, never overlapping
    std::vector<MotionVariant> variants; // the first that matches the argument is played
    std::string sEndLine;       // printed when the motion ends; empty: nothing
    bool bEndBodyAng;           // the end line is followed by wm.m_dBodyAng
};

// Lower edge of a window that is open downward ("count at most b").
const long kOpenWindow = LONG_MIN;

// A robot type's own table for a motion: played in place of the base table
// when the robot is of that type.
struct TypeVariant {
    int iType;
    const MotionTable* pBase;
    const MotionTable* pTable;
};

struct MotionTables {
    MotionTable Walk;
    MotionTable WalkSmall;
    MotionTable WalkBack;
    MotionTable WalkBackLeft;
    MotionTable WalkBackRight;
    MotionTable StopWalkBack;
    MotionTable WalkBackSmall;
    MotionTable Move;
    MotionTable FootFall;
    MotionTable StaticWalk;
    MotionTable Step;
    MotionTable TurnLeft;
    MotionTable TurnRight;
    MotionTable Squat;
    MotionTable KickRight;
    MotionTable KickLeft;
    MotionTable KickSmallRight;
    MotionTable KickSmallLeft;
    MotionTable SteadyKickRight;
    MotionTable SteadyKickLeft;
    MotionTable PrepareToGetUp;
    MotionTable Climb_FaceDown;
    MotionTable Climb_FaceUp;
    MotionTable Catch;
    MotionTable DiveLeft;
    MotionTable DiveRight;
    MotionTable FallDownForTest;
    MotionTable TestAct;
    // Robot types' own tables (see typeVariants).
    MotionTable SteadyKickRight_ArmsForward;
    MotionTable SteadyKickLeft_ArmsForward;
    MotionTable Climb_FaceDown_Type1;
    // The tuned fast walk, played with --gait=fast only.
    MotionTable Walk_Fast;
    MotionTable Squat_Fast; // the squat that ends the fast walk's stop
    MotionTable Walk_Match; // the profile's walk: the built-in gait, its steering tuned
    // The play profile's own tables (see profileVariants).
    MotionTable SteadyKickRight_Match;
    MotionTable SteadyKickLeft_Match;
    MotionTable TurnRight_Match; // the exact mirror of TurnLeft
    // The profile's steady kick for a ball close to the feet (chosen by the kick skill).
    MotionTable SteadyKickRight_Close;
    MotionTable SteadyKickLeft_Close;
    // ... and for a ball a little farther, short of where the profile's kick meets it well.
    MotionTable SteadyKickRight_Mid;
    MotionTable SteadyKickLeft_Mid;
    std::vector<TypeVariant> typeVariants; // none for the standard robot (types -1 and 0)
    // Tables the play profile plays in place of the base ones, on the standard robot only
    // (a robot type keeps its own or the base table: the tuned ones were measured on the standard robot).
    std::vector<std::pair<const MotionTable*, const MotionTable*>> profileVariants;
    MotionTables();
    MotionTables(const MotionTables&) = delete; // typeVariants points into this object
    MotionTables& operator=(const MotionTables&) = delete;
};

// The tables, built on first use.
const MotionTables& Motions();
// The same tables, for replacing some from a motion file before play starts.
MotionTables& EditableMotions();

// The table played for a motion by a robot of type iType: the type's own
// variant of it, or the motion's table itself.
const MotionTable& ForRobotType(const MotionTable& base, int iType);

// The table a robot of type iType plays for a motion, with the play profile on or off:
// the type's own variant, else (profile, standard robot) the profile's, else the motion's table.
const MotionTable& ForPlayer(const MotionTable& base, int iType, bool bMatchStyle);

// The forward walk a robot plays: on the standard robot the fast walk with --gait=fast, else
// under the play profile the profile's walk; Walk otherwise.
const MotionTable& WalkFor(int iType, bool bFastGait, bool bMatchStyle);

// The variant of a motion played for an argument.
const MotionVariant& SelectVariant(const MotionTable& motion, int iArg);

#endif
