// motion-trial: plays one scripted motion on a running simulation server, many
// times under the same conditions, and reports what it did.
//
// The program is one robot (the agent's own connection, world model, motion
// tables and player) plus a trainer client on the monitor port, which places the
// robot and the ball before each trial and watches the scene frames. A trial:
// place the robot, play the preparation (the squat, or a forced fall for the
// get-ups), wait until the robot stands (or lies) still, put the ball at the
// chosen offset, call the motion once per cycle until it returns true, then
// watch for --watch seconds (longer while the ball still rolls). With
// --seconds a gait is called cycle after cycle for that long instead, and the
// trial reports how far, how straight and how fast the robot walked. For
// the dives (and with --side for any motion) it also reports when the body
// was on the ground and how far to the side it reached, from the body parts
// in the monitor frames; --shot rolls the ball past the robot and tells
// whether the body stopped it; DiveLeft+GetUp and DiveRight+GetUp get up
// again after the dive as the field player does.
#include <arpa/inet.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "acthandle.h"
#include "connection.h"
#include "motiontables.h"
#include "msgparse.h"
#include "robot.h"
#include "simmonitor.h"
#include "motionfile.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

using namespace std;

namespace {

const double kPi = 3.14159265358979;
const int kCyclesPerSecond = 50;
const int kGaitCycleCycles = 12; // one gait cycle of the walks (0.24 s)
const double kUpright = 0.8; // torso up-axis z at or above: upright
const double kFallen = 0.5;  // below: lying
const size_t kStillFrames = 10;
const double kStillMove = 0.01;  // m: largest torso movement within the still window
const double kStillTurn = 0.01;  // largest change of the up-axis z within it
const double kBallRestMove = 0.01; // m the ball may move in 10 frames and count as lying still
const int kSettleTimeout = 6 * kCyclesPerSecond;
const int kMaxWatchCycles = 10 * kCyclesPerSecond;
const int kBallSettleCycles = 10;
const int kPlaceTries = 3;
const int kMaxRunCycles = 40 * kCyclesPerSecond; // a motion or skill that never ends is cut off here
const double kNoPlaceSeconds = 3; // a robot not named within this long after its init has no place
const double kNoSceneSeconds = 10; // the robot must show in the monitor frames within this long of its init
const double kTimeReset = 200; // game seconds: above, the game clock is set back to 0 before a trial
// Sync mode: how long to wait for the monitor frame of the current cycle.
const int kFrameWaitMs = 1000;
// Monitor frames come every second cycle (0.04 s of game time); the newest one
// of the current cycle is at most one cycle old.
const double kFrameLag = 0.03;
// The dives: a body part whose centre is below this height (m) lies on the
// ground; the body is on the ground once the torso's and the head's centres are.
const double kLowZ = 0.15;
// A rolled ball (--shot): it first slides (for about 0.1 s, until it rolls
// at about 5/7 of its speed), then the grass slows it by kBallDrag (its speed falls
// to exp(-kBallDrag t) of itself: measured on the real server, to 0.899 of
// itself every 0.1 s). From kShotSlide s after it was placed on, it was
// touched when its velocity differs from the velocity before, so slowed, by
// more than kTouchDeltaV (m/s); it got past when it was more than
// kPastBehind (m) behind the robot's standing spot.
const double kBallDrag = 1.06;
const double kShotSlide = 0.12;
const double kTouchDeltaV = 0.15;
const double kPastBehind = 0.2;
// DiveLeft+GetUp, DiveRight+GetUp: how long after the dive the robot may
// take to stand again (the referee takes a robot off that lies for 15 s).
const int kGetUpLimit = 15 * kCyclesPerSecond;

// Torso height for the placement: 0.35 m for the standard legs, higher by
// how much longer the robot type's thigh and shank are (ThighRelHip2_Z and
// AnkleRelShank_Z of naorobottypes.rb against type 0).
const double kLegExtra[5] = {0, 0.03664, 0, 0.055736848, 0};
double StandHeight(int iType) { return 0.35 + (iType >= 0 && iType <= 4 ? kLegExtra[iType] : 0); }

enum Prepare { PREP_SQUAT, PREP_FALL_FRONT, PREP_FALL_BACK, PREP_NONE };

struct MotionEntry {
    MotionEntry(const char* name, function<bool()> f, Prepare prep, double dy, bool ball)
        : sName(name), play(move(f)), prepare(prep), dBallDy(dy), bBall(ball) {}
    const char* sName;
    function<bool()> play;
    Prepare prepare;  // what the trial plays before the motion
    double dBallDy;   // lateral ball offset used when --ball is not given (kicks)
    bool bBall;       // the ball is placed in front of the robot by default
    bool bGait = false;  // may be called for --seconds
    bool bWalkStop = false; // a walk with a stop: --seconds sets the walk before the stop
    bool bSkill = false; // the get-up skill: the fall state is found afresh in each trial
    int iSide = 0;       // the dives: the side the reach is reported for (1 left, -1 right)
    bool bGetUp = false; // a dive and the get-up after it: the get-up's figures are reported
    function<void()> start; // called as the motion starts in each trial
};

// A dive, then the field player's get-up after it (FreeMan_DO): the get-up
// skill while the world model has a fall or a climb is under way, then the
// squat. The sequence ends once the squat after a climb is over and the
// torso stands upright (as the monitor shows it), or kGetUpLimit cycles
// after the dive.
struct DiveGetUp {
    enum Phase { DIVE, READY, CLIMB, SQUAT } phase = DIVE;
    int iCycle = 0;      // calls so far
    int iDiveEnd = -1;   // the call that ended the dive
    int iFallSeen = -1;  // the first call in which the world model had a fall
    int iClimbs = 0;     // climbs begun
    int iUp = -1;        // the call that ended the sequence standing
};
DiveGetUp g_getUp;
double g_dUpz = 1; // the torso's up-axis z in the newest monitor frame

bool DiveThenGetUp(bool bLeft) {
    DiveGetUp& g = g_getUp;
    ++g.iCycle;
    if (g.iFallSeen < 0 && wm.m_FallState != FALL_NONE) g.iFallSeen = g.iCycle;
    if (g.phase == DiveGetUp::DIVE) {
        if (ACT.Dive(bLeft)) {
            g.phase = DiveGetUp::READY;
            g.iDiveEnd = g.iCycle;
        }
        return false;
    }
    if (wm.m_FallState != FALL_NONE || g.phase == DiveGetUp::CLIMB) {
        if (g.phase != DiveGetUp::CLIMB) ++g.iClimbs;
        g.phase = skill.ClimbOnGround(false) ? DiveGetUp::SQUAT : DiveGetUp::CLIMB;
    } else if (g.phase == DiveGetUp::SQUAT) {
        if (ACT.Squat()) g.phase = DiveGetUp::READY;
    }
    if (g.phase == DiveGetUp::READY && g.iClimbs > 0 && g_dUpz >= kUpright) {
        g.iUp = g.iCycle;
        return true;
    }
    return g.iCycle - g.iDiveEnd >= kGetUpLimit;
}

// One body part of the robot in a full monitor frame: its name and where its
// centre is (server frame).
struct BodyPart {
    string sName;
    double x = 0, y = 0, z = 0;
};

// A list of a monitor frame: its atoms and lists in order.
struct SList {
    string sAtom; // an atom when kids is empty and bList is false
    bool bList = false;
    vector<SList> kids;
};

// Reads the list that opens at s[i]; returns the index after it.
size_t ReadList(const string& s, size_t i, SList& out) {
    out.bList = true;
    ++i;
    while (i < s.size()) {
        char c = s[i];
        if (c == ')') return i + 1;
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '(') {
            out.kids.emplace_back();
            i = ReadList(s, i, out.kids.back());
        } else {
            size_t j = i;
            while (j < s.size() && s[j] != ' ' && s[j] != '(' && s[j] != ')' && s[j] != '\n' && s[j] != '\t' &&
                   s[j] != '\r')
                ++j;
            out.kids.emplace_back();
            out.kids.back().sAtom = s.substr(i, j - i);
            i = j;
        }
    }
    return i;
}

bool IsNode(const SList& l, const char* sKind) {
    return l.bList && l.kids.size() >= 2 && l.kids[0].sAtom == "nd" && l.kids[1].sAtom == sKind;
}

bool IsAnyNode(const SList& l) { return l.bList && l.kids.size() >= 2 && l.kids[0].sAtom == "nd"; }

// The sub-list (head ARGS...) of a node, or null.
const SList* Field(const SList& node, const char* sHead) {
    for (const SList& k : node.kids)
        if (k.bList && !k.kids.empty() && k.kids[0].sAtom == sHead) return &k;
    return nullptr;
}

// The model a StaticMesh node loads ("models/lfoot.obj"), or "".
string Model(const SList& mesh) {
    const SList* load = Field(mesh, "load");
    return load != nullptr && load->kids.size() >= 2 ? load->kids[1].sAtom : "";
}

typedef array<double, 16> Matrix; // column-major, as the frames write it

Matrix Identity() { return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Times(const Matrix& a, const Matrix& b) {
    Matrix c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) c[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    return c;
}

// A transform node's matrix times m (m itself for any other node).
Matrix Apply(const Matrix& m, const SList& node) {
    const SList* slt = IsNode(node, "TRF") ? Field(node, "SLT") : nullptr;
    if (slt == nullptr || slt->kids.size() != 17) return m;
    Matrix t{};
    for (int i = 0; i < 16; ++i) t[i] = strtod(slt->kids[i + 1].sAtom.c_str(), nullptr);
    return Times(m, t);
}

// The first StaticMesh under node (depth first) and the transform down to it.
const SList* FirstMesh(const SList& node, const Matrix& m, Matrix& at) {
    if (IsNode(node, "StaticMesh")) {
        at = m;
        return &node;
    }
    Matrix here = Apply(m, node);
    for (const SList& k : node.kids) {
        if (!IsAnyNode(k)) continue;
        const SList* p = FirstMesh(k, here, at);
        if (p != nullptr) return p;
    }
    return nullptr;
}

// The body part's name for its model: "torso", "head", "left foot", ...
string PartName(string sModel) {
    if (sModel.rfind("models/", 0) == 0) sModel = sModel.substr(7);
    if (sModel.size() > 4 && sModel.compare(sModel.size() - 4, 4, ".obj") == 0) sModel.resize(sModel.size() - 4);
    while (!sModel.empty() && isdigit(static_cast<unsigned char>(sModel.back()))) sModel.pop_back();
    if (sModel == "naobody") return "torso";
    if (sModel == "naohead") return "head";
    static const pair<const char*, const char*> kLimbs[] = {
        {"upperarm", "upper arm"}, {"lowerarm", "lower arm"}, {"thigh", "thigh"}, {"shank", "shank"}, {"foot", "foot"}};
    for (const auto& limb : kLimbs)
        if (sModel.size() > 1 && sModel.substr(1) == limb.first)
            return string(sModel[0] == 'l' ? "left " : sModel[0] == 'r' ? "right " : "") + limb.second;
    return sModel;
}

// Whether the mesh is the torso of robot unum of side ('L' or 'R').
bool IsTorsoOf(const SList& mesh, int iUnum, char side) {
    if (Model(mesh).rfind("models/naobody", 0) != 0) return false;
    const SList* mats = Field(mesh, "resetMaterials");
    if (mats == nullptr) return false;
    bool bNum = false, bSide = false;
    const string sNum = "matNum" + to_string(iUnum), sSide = side == 'L' ? "matLeft" : "matRight";
    for (const SList& k : mats->kids) {
        bNum |= k.sAtom == sNum;
        bSide |= k.sAtom == sSide;
    }
    return bNum && bSide;
}

// Looks below node for the robot's torso mesh; path holds the nodes from
// the scene down to it.
bool FindTorso(const SList& node, int iUnum, char side, vector<const SList*>& path) {
    path.push_back(&node);
    if (IsNode(node, "StaticMesh") && IsTorsoOf(node, iUnum, side)) return true;
    for (const SList& k : node.kids)
        if (IsAnyNode(k) && FindTorso(k, iUnum, side, path)) return true;
    path.pop_back();
    return false;
}

// The body parts of robot unum of side in a full monitor frame: every node
// right under the robot's own node (the one above the torso's transform)
// that carries a model (torso, head, upper and lower arms, thighs, shanks,
// feet), at its transform. False when the frame does not show the robot.
bool ReadBodyParts(const string& frame, int iUnum, char side, vector<BodyPart>& parts) {
    parts.clear();
    // The frame is a few lists in a row: the game state, the header, the scene.
    SList all;
    size_t i = 0;
    while (i < frame.size()) {
        if (frame[i] == '(') {
            all.kids.emplace_back();
            i = ReadList(frame, i, all.kids.back());
        } else {
            ++i;
        }
    }
    for (const SList& top : all.kids) {
        for (const SList& n : top.kids) {
            vector<const SList*> path;
            if (!IsAnyNode(n) || !FindTorso(n, iUnum, side, path)) continue;
            // robot node, the torso's transform, the transform of its mesh, the mesh
            if (path.size() < 4) return false;
            Matrix m = Identity();
            for (size_t k = 0; k + 4 < path.size(); ++k) m = Apply(m, *path[k]);
            const SList& robot = *path[path.size() - 4];
            m = Apply(m, robot);
            for (const SList& part : robot.kids) {
                if (!IsAnyNode(part)) continue;
                Matrix at;
                const SList* mesh = FirstMesh(part, m, at);
                if (mesh == nullptr) continue;
                BodyPart b;
                b.sName = PartName(Model(*mesh));
                b.x = at[12];
                b.y = at[13];
                b.z = at[14];
                parts.push_back(b);
            }
            return !parts.empty();
        }
    }
    return false;
}

// PrepareToGetUp, then Climb_FaceDown: what the get-up skill plays for a robot
// on its front when it does not take it for lying on its back.
bool g_bPrepared = false;
bool PrepareThenClimbFaceDown() {
    if (!g_bPrepared) {
        g_bPrepared = ACT.PrepareToGetUp();
        return false;
    }
    return ACT.Climb_FaceDown();
}

// The walk at full speed (20 gait cycles or --walk-cycles, the speed raised to
// its top in the first three), then the stop the roles use: the slowing step,
// then the squat. Walk(1) and Walk(-1) steer left and right.
int g_iStopAfterSteps = 20;
int g_iWalkSteps = 0;
double g_dWalkSeconds = 0; // --seconds: the walk goes on until this long, to the end of its gait cycle
int g_iWalkCalls = 0;
int g_iSteer = -1; // WalkSteer+Stop: the steering of the trial under way
bool WalkThenStop(int iSteer) {
    if (g_iWalkSteps < g_iStopAfterSteps) {
        ++g_iWalkCalls;
        if (ACT.Walk(iSteer, false)) {
            ++g_iWalkSteps;
            if (g_dWalkSeconds > 0 && g_iWalkCalls >= g_dWalkSeconds * kCyclesPerSecond) g_iWalkSteps = g_iStopAfterSteps;
        }
        return false;
    }
    return skill.WalkForwardStop(false);
}

MotionEntry Gait(const char* sName, function<bool()> play) {
    MotionEntry m{sName, play, PREP_SQUAT, 0, false};
    m.bGait = true;
    return m;
}

// A table played by name (a robot type's variant), whatever robot type plays it.
MotionEntry Table(const MotionTable& t, Prepare prepare, double dBallDy, bool bBall) {
    const MotionTable* p = &t;
    return MotionEntry{p->sName.c_str(), [p] { return ACT.PlayMotion(*p, 0, nullptr, nullptr); }, prepare, dBallDy, bBall};
}

Prepare PrepareFor(const string& sBase) {
    if (sBase == "Climb_FaceUp") return PREP_FALL_BACK;
    if (sBase == "Climb_FaceDown" || sBase == "PrepareToGetUp") return PREP_FALL_FRONT;
    return PREP_SQUAT;
}

vector<MotionEntry> TrialMotions() {
    vector<MotionEntry> m = {
        {"KickRight", [] { return ACT.KickRight(); }, PREP_SQUAT, -0.04, true},
        {"KickLeft", [] { return ACT.KickLeft(); }, PREP_SQUAT, 0.04, true},
        {"KickSmallRight", [] { return ACT.KickSmallRight(); }, PREP_SQUAT, -0.04, true},
        {"KickSmallLeft", [] { return ACT.KickSmallLeft(); }, PREP_SQUAT, 0.04, true},
        {"SteadyKickRight", [] { return ACT.SteadyKickRight(); }, PREP_SQUAT, -0.04, true},
        {"SteadyKickLeft", [] { return ACT.SteadyKickLeft(); }, PREP_SQUAT, 0.04, true},
        {"Squat", [] { return ACT.Squat(); }, PREP_NONE, 0, false},
        Gait("Walk", [] { return ACT.Walk(0, false); }),
        Gait("WalkSmall", [] { return ACT.WalkSmall(); }),
        Gait("WalkBack", [] { return ACT.WalkBackEx(0, false); }),
        Gait("WalkBackSmall", [] { return ACT.WalkBackSmall(); }),
        Gait("MoveLeft", [] { return ACT.Move(1); }),
        Gait("MoveRight", [] { return ACT.Move(-1); }),
        {"FootFall", [] { return ACT.FootFall(); }, PREP_SQUAT, 0, false},
        Gait("TurnLeft", [] { return ACT.TurnLeft(0); }),
        Gait("TurnRight", [] { return ACT.TurnRight(0); }),
        Gait("TurnLeftLarge", [] { return ACT.TurnLeft(1); }),
        Gait("TurnRightLarge", [] { return ACT.TurnRight(1); }),
        {"Catch", [] { return ACT.Catch(Vector()); }, PREP_SQUAT, 0, false},
        {"DiveLeft", [] { return ACT.Dive(true); }, PREP_SQUAT, 0, false},
        {"DiveRight", [] { return ACT.Dive(false); }, PREP_SQUAT, 0, false},
        {"PrepareToGetUp", [] { return ACT.PrepareToGetUp(); }, PREP_FALL_FRONT, 0, false},
        {"Climb_FaceDown", [] { return ACT.Climb_FaceDown(); }, PREP_FALL_FRONT, 0, false},
        {"Climb_FaceUp", [] { return ACT.Climb_FaceUp(); }, PREP_FALL_BACK, 0, false},
    };
    MotionEntry getUp{"GetUp", [] { return skill.ClimbOnGround(false); }, PREP_FALL_FRONT, 0, false};
    getUp.bSkill = true;
    getUp.start = [] { skill.m_ClimbOnGround = Skill::ClimbOnGroundState(); };
    m.push_back(getUp);
    for (MotionEntry& e : m) {
        if (e.sName == string("DiveLeft")) e.iSide = 1;
        if (e.sName == string("DiveRight")) e.iSide = -1;
    }
    // A dive, then the get-up as the field player gets up.
    for (int iSide : {1, -1}) {
        const bool bLeft = iSide > 0;
        MotionEntry dive{bLeft ? "DiveLeft+GetUp" : "DiveRight+GetUp", [bLeft] { return DiveThenGetUp(bLeft); }, PREP_SQUAT,
                         0, false};
        dive.iSide = iSide;
        dive.bGetUp = true;
        dive.start = [] {
            g_getUp = DiveGetUp();
            skill.m_ClimbOnGround = Skill::ClimbOnGroundState();
            wm.UpdateFallState(1); // the robot stands: no fall left from the trial before
        };
        m.push_back(dive);
    }
    MotionEntry sequence{"PrepareToGetUp+Climb_FaceDown", PrepareThenClimbFaceDown, PREP_FALL_FRONT, 0, false};
    sequence.start = [] { g_bPrepared = false; };
    m.push_back(sequence);
    // WalkSteer+Stop: left in odd trials, right in even ones.
    const pair<const char*, int> stops[] = {{"Walk+Stop", 0}, {"WalkLeft+Stop", 1}, {"WalkRight+Stop", -1},
                                            {"WalkSteer+Stop", 2}};
    for (const auto& st : stops) {
        const int iSteer = st.second;
        MotionEntry walkStop{st.first, [iSteer] { return WalkThenStop(iSteer == 2 ? g_iSteer : iSteer); }, PREP_SQUAT,
                             0, false};
        walkStop.bWalkStop = true;
        walkStop.start = [] {
            g_iSteer = -g_iSteer;
            g_iWalkSteps = 0;
            g_iWalkCalls = 0;
            ACT.Walk(0, true);
            skill.WalkForwardStop(true);
        };
        m.push_back(walkStop);
    }
    // The robot types' own tables, by name, after the motion each stands in for.
    for (const TypeVariant& v : Motions().typeVariants) {
        bool bListed = false; // a table may serve several robot types
        for (const MotionEntry& e : m) bListed |= e.sName == v.pTable->sName;
        if (bListed) continue;
        const MotionTable& base = *v.pBase;
        bool bKick = base.bKick;
        double dy = base.sName.find("Left") != string::npos ? 0.04 : -0.04;
        m.push_back(Table(*v.pTable, PrepareFor(base.sName), bKick ? dy : 0, bKick));
    }
    // The fast walk by name (a gait with the walk's own speed levels, without the heading
    // hold) and the squat that ends its stop, and the play profile's own tables (its walk, straight ahead).
    m.push_back(Gait("Walk_Fast", [] {
        return ACT.PlayMotion(Motions().Walk_Fast, 0, &ACT.Walk_speedL, &ACT.Walk_speedR);
    }));
    m.push_back(Table(Motions().Squat_Fast, PREP_NONE, 0, false));
    m.push_back(Gait("Walk_Match", [] {
        return ACT.PlayMotion(Motions().Walk_Match, 0, &ACT.Walk_speedL, &ACT.Walk_speedR);
    }));
    m.push_back(Table(Motions().SteadyKickRight_Match, PREP_SQUAT, -0.04, true));
    m.push_back(Table(Motions().SteadyKickLeft_Match, PREP_SQUAT, 0.04, true));
    m.push_back(Gait("TurnRight_Match", [] { return ACT.PlayMotion(Motions().TurnRight_Match, 0, nullptr, nullptr); }));
    m.push_back(Table(Motions().SteadyKickRight_Close, PREP_SQUAT, -0.04, true));
    m.push_back(Table(Motions().SteadyKickLeft_Close, PREP_SQUAT, 0.04, true));
    m.push_back(Table(Motions().SteadyKickRight_Mid, PREP_SQUAT, -0.04, true));
    m.push_back(Table(Motions().SteadyKickLeft_Mid, PREP_SQUAT, 0.04, true));
    return m;
}

struct Range {
    double dFrom = 0, dTo = 0;
    double At(int i, int n) const { return n <= 1 ? dFrom : dFrom + (dTo - dFrom) * i / (n - 1); }
};

struct Options {
    string sHost = "127.0.0.1";
    int iPort = 3100;
    int iMonitorPort = 3200;
    int iUnum = 2;
    string sTeam = "Trial";
    int iRepeat = 1;
    int iSeed = 0; // 0: the trials start as placed; else each start is turned a little, by seed and trial
    bool bBallGiven = false;
    Range dx, dy;
    // where the robot stands, server frame; each a range spread over the trials
    Range rX{-5, -5}, rY{0, 0}, rHeading{0, 0};
    double dWatch = 3;
    int iSteps = 0; // short steps and a squat right before the motion, as in play
    int iWalkCycles = 20; // the walks with a stop: gait cycles before the stop
    string sFall; // "front", "back", "none" or empty (by motion)
    bool bJson = false;
    bool bVerbose = false;
    string sRecord;
    string sTrack;
    string sMotions; // --motions=FILE: tables replacing the built-in ones of the same names
    string sMotion;
    int iType = -1;       // robot type of the heterogeneous scene; -1: the standard scene
    bool bSync = false;   // the server runs in sync mode: every command ends with (syn)
    double dSeconds = 0;  // > 0: the gait is called for this long
    bool bToeHold = false; // --toe-hold given
    double dToeTarget = 0, dToeGain = 0;
    int iSide = 0;        // --side: report the reach to this side (1 left, -1 right); 0: the motion's own
    double dShot = 0;     // --shot: > 0: the ball rolls past at this speed (m/s)
    bool bMatchStyle = false; // --style=match: the world model and the skills as in the play profile
    bool bFastGait = false;   // --gait=fast: the walk is the fast walk with its heading hold
};

const char* const kUsage =
    "usage: motion-trial [options] MOTION\n"
    "  --host=IP            server address (default 127.0.0.1)\n"
    "  --port=N             agent port (default 3100)\n"
    "  --monitor-port=N     monitor and trainer port (default 3200)\n"
    "  --unum=N             uniform number of the robot (default 2)\n"
    "  --teamname=T         team name (default Trial)\n"
    "  --repeat=N           number of trials (default 1)\n"
    "  --ball=DX,DY         ball offset from the torso in metres, DX ahead, DY to the left;\n"
    "                       each may be a range A..B, spread evenly over the trials\n"
    "                       (default for kicks 0.2,-0.04 right foot, 0.2,0.04 left foot)\n"
    "  --pos=X,Y,HEADING    where the robot stands, server frame, heading in degrees (default -5,0,0);\n"
    "                       each may be a range A..B, spread evenly over the trials (a start\n"
    "                       turned by a fraction of a degree plays another walk)\n"
    "  --seed=N             turn each trial's start by up to 0.5 degrees either way, drawn\n"
    "                       from N and the trial's number: trials of other seeds play other\n"
    "                       walks (the batch tool passes its seed)\n"
    "  --watch=S            seconds watched after the motion (default 3)\n"
    "  --steps=N            after the robot stands still: N short forward steps, then the\n"
    "                       squat, and the motion at once from the call that ends it (as\n"
    "                       the kick skill does); the ball is placed as the squat begins\n"
    "  --walk-cycles=N      the walks with a stop (Walk+Stop ...): N gait cycles of 0.24 s\n"
    "                       before the stop (default 20)\n"
    "  --fall=front|back|none  forced fall before the motion (default: front for\n"
    "                       PrepareToGetUp and Climb_FaceDown, back for Climb_FaceUp)\n"
    "  --seconds=S          gaits: call the gait cycle after cycle for S seconds and report\n"
    "                       distance, speed, heading change, sideways drift and falls; the\n"
    "                       walks with a stop: walk S seconds, then stop, and report the\n"
    "                       walk's figures and whether the robot stood after the stop\n"
    "  --type=T             robot type T (0 to 4) of the heterogeneous scene, placed at its\n"
    "                       own standing height (default: the standard robot)\n"
    "  --toe-hold=DEG,GAIN  type 4: hold the toes at DEG degrees with speed (DEG - angle) * GAIN\n"
    "                       (default 0,0.1, as in play)\n"
    "  --sync               the server runs in sync mode: every command ends with (syn), and\n"
    "                       each cycle waits for the monitor frame of that cycle\n"
    "  --json               machine-readable report\n"
    "  --verbose            the agent's own lines on standard error\n"
    "  --record=FILE        write every message read, for replaying the trial in tests\n"
    "  --track=FILE         one line per cycle of each motion and watch: trial, cycle,\n"
    "                       torso x y z, heading, up-axis z, ball x y (with the reach\n"
    "                       also each body part's name and x y z)\n"
    "  --motions=FILE       play the motion tables of FILE in place of the built-in ones\n"
    "  --side=left|right    report when the body was on the ground and how far it\n"
    "                       reached to that side (the dives: their own side)\n"
    "  --shot=SPEED         with --ball: the ball rolls from its offset toward the robot's\n"
    "                       back at SPEED m/s, from the motion's first call; the report\n"
    "                       says whether the robot touched it and whether it got past\n"
    "  --style=match|seed   match: the world model, the skills and the tables as the play\n"
    "                       profile has them (the lying check by the accelerometer, the\n"
    "                       get-up's wait, the profile's steady kicks)\n"
    "  --gait=fast|standard fast: the walks play the fast walk with its heading hold, as\n"
    "                       the agent's --gait=fast\n"
    "motions:";

// The simulation nearly replays: trials of the same options play much the same walks whatever
// the server's seed. With --seed each trial's start is turned by up to half a degree either
// way, drawn from the seed and the trial's number, and plays a walk of its own.
double StartTurn(int iSeed, int iTrial) {
    if (iSeed == 0) return 0;
    std::seed_seq seq{static_cast<unsigned>(iSeed), static_cast<unsigned>(iTrial)};
    std::mt19937 gen(seq);
    return static_cast<double>(gen()) / 4294967296.0 - 0.5;
}

bool Fail(const string& sMsg) {
    cerr << "motion-trial: " << sMsg << "\n";
    return false;
}

bool ParseNumber(const string& s, double& d) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    d = strtod(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(d);
}

bool ParseInt(const string& s, int lo, int hi, int& i) {
    double d;
    if (!ParseNumber(s, d) || d != floor(d) || d < lo || d > hi) return false;
    i = static_cast<int>(d);
    return true;
}

bool ParseRange(const string& s, Range& r) {
    size_t dots = s.find("..");
    if (dots == string::npos) {
        if (!ParseNumber(s, r.dFrom)) return false;
        r.dTo = r.dFrom;
        return true;
    }
    return ParseNumber(s.substr(0, dots), r.dFrom) && ParseNumber(s.substr(dots + 2), r.dTo);
}

vector<string> Split(const string& s, char c) {
    vector<string> parts;
    size_t b = 0;
    for (;;) {
        size_t e = s.find(c, b);
        parts.push_back(s.substr(b, e == string::npos ? string::npos : e - b));
        if (e == string::npos) return parts;
        b = e + 1;
    }
}

// Returns false after printing the error; bHelp is set for --help.
bool ParseOptions(int argc, char** argv, Options& o, bool& bHelp) {
    bHelp = false;
    for (int i = 1; i < argc; ++i) {
        string a = argv[i];
        string key = a, val;
        size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != string::npos) {
            key = a.substr(0, eq);
            val = a.substr(eq + 1);
        }
        if (a == "--help" || a == "-h") {
            bHelp = true;
            return true;
        } else if (key == "--host") {
            in_addr_t addr = inet_addr(val.c_str());
            if (val.empty() || addr == INADDR_NONE) return Fail("--host needs a dotted IPv4 address, not '" + val + "'");
            o.sHost = val;
        } else if (key == "--port") {
            if (!ParseInt(val, 1, 65535, o.iPort)) return Fail("--port must be a number from 1 to 65535, not '" + val + "'");
        } else if (key == "--monitor-port") {
            if (!ParseInt(val, 1, 65535, o.iMonitorPort))
                return Fail("--monitor-port must be a number from 1 to 65535, not '" + val + "'");
        } else if (key == "--unum") {
            if (!ParseInt(val, 1, 11, o.iUnum)) return Fail("--unum must be a number from 1 to 11, not '" + val + "'");
        } else if (key == "--teamname") {
            if (val.empty()) return Fail("--teamname needs a name");
            for (char c : val)
                if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
                    return Fail("--teamname must be letters, digits, _ or -, not '" + val + "'");
            o.sTeam = val;
        } else if (key == "--seed") {
            if (!ParseInt(val, 1, INT_MAX, o.iSeed))
                return Fail("--seed must be a number from 1 to " + to_string(INT_MAX) + ", not '" + val + "'");
        } else if (key == "--repeat") {
            if (!ParseInt(val, 1, 10000, o.iRepeat)) return Fail("--repeat must be a number from 1 to 10000, not '" + val + "'");
        } else if (key == "--ball") {
            vector<string> p = Split(val, ',');
            if (p.size() != 2 || !ParseRange(p[0], o.dx) || !ParseRange(p[1], o.dy))
                return Fail("--ball needs DX,DY in metres, each a number or a range A..B, not '" + val + "'");
            o.bBallGiven = true;
        } else if (key == "--pos") {
            vector<string> p = Split(val, ',');
            if (p.size() != 3 || !ParseRange(p[0], o.rX) || !ParseRange(p[1], o.rY) || !ParseRange(p[2], o.rHeading) ||
                fabs(o.rX.dFrom) > 15 || fabs(o.rX.dTo) > 15 || fabs(o.rY.dFrom) > 10 || fabs(o.rY.dTo) > 10)
                return Fail("--pos needs X,Y,HEADING on the field (|X| <= 15, |Y| <= 10), not '" + val + "'");
        } else if (key == "--watch") {
            if (!ParseNumber(val, o.dWatch) || o.dWatch < 0 || o.dWatch > 60)
                return Fail("--watch must be a number of seconds from 0 to 60, not '" + val + "'");
        } else if (key == "--steps") {
            if (!ParseInt(val, 0, 20, o.iSteps)) return Fail("--steps must be a number from 0 to 20, not '" + val + "'");
        } else if (key == "--walk-cycles") {
            if (!ParseInt(val, 1, 500, o.iWalkCycles))
                return Fail("--walk-cycles must be a number from 1 to 500, not '" + val + "'");
        } else if (key == "--fall") {
            if (val != "front" && val != "back" && val != "none") return Fail("--fall must be front, back or none, not '" + val + "'");
            o.sFall = val;
        } else if (key == "--track") {
            if (val.empty()) return Fail("--track needs a file name");
            o.sTrack = val;
        } else if (key == "--motions") {
            if (val.empty()) return Fail("--motions needs a file name");
            o.sMotions = val;
        } else if (key == "--record") {
            if (val.empty()) return Fail("--record needs a file name");
            o.sRecord = val;
        } else if (key == "--seconds") {
            if (!ParseNumber(val, o.dSeconds) || o.dSeconds <= 0 || o.dSeconds > 120)
                return Fail("--seconds must be a number of seconds above 0 and at most 120, not '" + val + "'");
        } else if (key == "--type") {
            if (!ParseInt(val, 0, 4, o.iType)) return Fail("--type must be a robot type from 0 to 4, not '" + val + "'");
        } else if (key == "--toe-hold") {
            vector<string> p = Split(val, ',');
            if (p.size() != 2 || !ParseNumber(p[0], o.dToeTarget) || !ParseNumber(p[1], o.dToeGain) || o.dToeTarget < -1 ||
                o.dToeTarget > 70 || o.dToeGain < 0 || o.dToeGain > 10)
                return Fail("--toe-hold needs DEG,GAIN (DEG from -1 to 70, GAIN from 0 to 10), not '" + val + "'");
            o.bToeHold = true;
        } else if (key == "--side") {
            if (val != "left" && val != "right") return Fail("--side must be left or right, not '" + val + "'");
            o.iSide = val == "left" ? 1 : -1;
        } else if (key == "--shot") {
            if (!ParseNumber(val, o.dShot) || o.dShot <= 0 || o.dShot > 20)
                return Fail("--shot must be a speed in m/s above 0 and at most 20, not '" + val + "'");
        } else if (key == "--style") {
            if (val != "match" && val != "seed") return Fail("--style must be match or seed, not '" + val + "'");
            o.bMatchStyle = val == "match";
        } else if (key == "--gait") {
            if (val != "fast" && val != "standard") return Fail("--gait must be fast or standard, not '" + val + "'");
            o.bFastGait = val == "fast";
        } else if (a == "--sync") {
            o.bSync = true;
        } else if (a == "--json") {
            o.bJson = true;
        } else if (a == "--verbose") {
            o.bVerbose = true;
        } else if (a.compare(0, 1, "-") == 0) {
            return Fail("unknown option '" + a + "' (try --help)");
        } else if (!o.sMotion.empty()) {
            return Fail("one motion only, not '" + o.sMotion + "' and '" + a + "'");
        } else {
            o.sMotion = a;
        }
    }
    if (o.sMotion.empty()) return Fail("name the motion to try (try --help)");
    if (o.dShot > 0 && !o.bBallGiven) return Fail("--shot needs --ball, where the ball starts");
    return true;
}

double Normalize(double d) {
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

struct Sample {
    int iCycle = 0;
    double dTime = 0; // the game time of the monitor frame (it may lag the cycle)
    bool bRobot = false;
    SimRobot robot{};
    bool bBall = false;
    double bx = 0, by = 0;
    vector<BodyPart> parts; // the robot's body parts, when the frame was read for them
};

struct TrialResult {
    int iTrial = 0;
    double dx = 0, dy = 0;
    bool bDone = false;      // the motion ran
    string sOutcome;         // "stood", "fell" or "down"
    double dStill = -1;      // s from the motion's end until the torso was still; -1: not within the watch
    double dBallDist = 0;
    double dBallDir = 0;     // degrees relative to the robot's heading at the start
    int iCycles = 0;
    double dMinUpz = 1;
    // A timed gait (--seconds): from the first call until the time was up or the robot fell.
    double dWalkS = 0;       // seconds walked
    double dDist = 0;        // m from the start point to the end point
    double dForward = 0;     // m of it along the heading at the start
    double dDrift = 0;       // m of it to the left of that heading
    double dTurn = 0;        // degrees the heading changed (summed, so whole turns count)
    double dTurnCycle = 0;   // the same, averaged over the last gait cycle (the torso sways a few degrees)
    double dFellAt = -1;     // s from the first call until the fall; -1: no fall
    // The reach to one side (the dives, --side), over the motion and the watch.
    bool bReach = false;
    int iSide = 0;           // 1 left, -1 right
    double dGroundAt = -1;   // s from the first call until the torso and the head lay low; -1: never
    double dTorso = 0;       // m: the torso's farthest offset to the side from the standing spot
    double dReach = 0;       // m: the farthest low body part's offset to the side
    string sReachPart;       // which part that was; empty: no part lay low
    // --shot: the ball rolled past.
    bool bShot = false;
    double dTouchAt = -1;    // s from the first call until the robot touched the ball; -1: never
    bool bPast = false;      // the ball got behind the robot's standing spot
    // DiveLeft+GetUp, DiveRight+GetUp.
    bool bGetUp = false;
    double dDiveEnd = -1;    // s from the first call until the dive ended
    double dFallSeenAt = -1; // ... until the world model first had a fall; -1: never
    int iClimbs = 0;         // climbs the get-up skill began
    double dUpAt = -1;       // ... until the squat after the last climb was over, upright; -1: not within the limit
    bool bUpAtEnd = false;   // upright at the end of the watch
};

enum Phase { PH_WAIT_SCENE, PH_PLACE, PH_PREPARE, PH_SETTLE, PH_STEPS, PH_SQUAT, PH_BALL, PH_RUN, PH_WATCH, PH_DONE };

class Trial {
public:
    Trial(const Options& o, const MotionEntry& m, SimMonitor& mon, ostream* pTrack)
        : m_o(o), m_m(m), m_mon(mon), m_pTrack(pTrack), m_iSide(o.iSide != 0 ? o.iSide : m.iSide) {
        m_prepare = m.prepare;
        if (o.sFall == "front") m_prepare = PREP_FALL_FRONT;
        else if (o.sFall == "back") m_prepare = PREP_FALL_BACK;
        else if (o.sFall == "none" && (m.prepare == PREP_FALL_FRONT || m.prepare == PREP_FALL_BACK))
            m_prepare = PREP_SQUAT;
    }

    // One cycle: the world model is up to date and the monitor frames read
    // (parts: the robot's body parts in the newest full frame, when wanted).
    void Cycle(const SimState& st, bool bNewFrame, const vector<BodyPart>& parts) {
        ++m_iCycle;
        Sample s;
        if (bNewFrame) s = Current(st, parts);
        s.iCycle = m_iCycle;
        if (s.bRobot) {
            m_recent.push_back(s);
            if (m_recent.size() > kStillFrames) m_recent.pop_front();
        }
        switch (m_phase) {
        case PH_WAIT_SCENE:
            if (s.bRobot && wm.m_iUnum != 0) Enter(PH_PLACE);
            break;
        case PH_PLACE: Place(); break;
        case PH_PREPARE:
            if (PlayPrepare()) Enter(PH_SETTLE);
            break;
        case PH_SETTLE: Settle(); break;
        case PH_STEPS:
            if (ACT.WalkSmall() && ++m_iStepsDone >= m_o.iSteps) {
                ACT.ClearAll();
                Enter(PH_SQUAT);
                PlaceBall();
            }
            break;
        case PH_SQUAT:
            if (ACT.Squat()) StartRun(s.bRobot || m_recent.empty() ? s : m_recent.back());
            break;
        case PH_BALL:
            if (m_iCycle - m_iPhaseStart >= kBallSettleCycles && s.bRobot && s.bBall) StartRun(s);
            break;
        case PH_RUN:
            if (m_o.dSeconds > 0 && !m_m.bWalkStop) RunTimed(s);
            else Run(s);
            break;
        case PH_WATCH: Watch(s); break;
        case PH_DONE: break;
        }
    }

    bool Finished() const { return m_phase == PH_DONE; }
    bool WaitingForScene() const { return m_phase == PH_WAIT_SCENE; }
    // The body parts are read from the frames for the reach.
    bool WantsParts() const { return m_iSide != 0; }
    const vector<TrialResult>& Results() const { return m_results; }

private:
    Sample Current(const SimState& st, const vector<BodyPart>& parts) const {
        Sample s;
        for (const SimRobot& r : st.robots) {
            if (r.unum == wm.m_iUnum && r.side == (wm.m_bIsLeft ? 'L' : 'R')) {
                s.bRobot = true;
                s.robot = r;
                s.parts = parts;
            }
        }
        s.dTime = st.time;
        s.bBall = st.haveBall;
        s.bx = st.bx;
        s.by = st.by;
        return s;
    }

    void Enter(Phase p) {
        m_phase = p;
        m_iPhaseStart = m_iCycle;
    }

    string Team() const { return wm.m_bIsLeft ? "Left" : "Right"; }

    void SendBall(double x, double y, double vx = 0, double vy = 0) {
        ostringstream ss;
        // + 0.0: no "-0" for a speed that is zero.
        ss << "(ball (pos " << x << " " << y << " 0.042) (vel " << vx + 0.0 << " " << vy + 0.0 << " 0))";
        m_mon.Send(ss.str());
    }

    void Place() {
        int n = static_cast<int>(m_results.size());
        m_result = TrialResult();
        m_result.iTrial = n + 1;
        m_result.dx = m_o.dx.At(n, m_o.iRepeat);
        m_result.dy = m_o.dy.At(n, m_o.iRepeat);
        m_result.bReach = m_iSide != 0;
        m_result.iSide = m_iSide;
        m_result.bShot = m_o.dShot > 0;
        m_result.bGetUp = m_m.bGetUp;
        const double dX = m_o.rX.At(n, m_o.iRepeat), dY = m_o.rY.At(n, m_o.iRepeat);
        const double dHeading = m_o.rHeading.At(n, m_o.iRepeat) + StartTurn(m_o.iSeed, n);
        ostringstream ss;
        ss << "(agent (unum " << wm.m_iUnum << ") (team " << Team() << ") (move " << dX << " " << dY << " "
           << StandHeight(m_o.iType) << " " << Normalize(dHeading - 90) << "))";
        m_mon.Send(ss.str());
        // The ball out of the way until the robot is ready.
        double h = dHeading * kPi / 180;
        SendBall(dX - 3 * cos(h), dY - 3 * sin(h));
        // The game clock back to 0 well before half time (which stops play)
        // and the end of the game (after which play on is refused).
        if (wm.GetGameTime() > kTimeReset) m_mon.Send("(time 0)");
        m_mon.Send("(playMode PlayOn)");
        ACT.ClearAll();
        // The skill finds the fall afresh: no fall state left from the trial before.
        if (m_m.bSkill) wm.UpdateFallState(1);
        m_recent.clear();
        Enter(PH_PREPARE);
    }

    bool PlayPrepare() {
        switch (m_prepare) {
        case PREP_SQUAT: return m_iCycle - m_iPhaseStart > 5 && ACT.Squat();
        case PREP_FALL_FRONT: return ACT.FallDownForTest(0.3, true);
        case PREP_FALL_BACK: return ACT.FallDownForTest(0.3, false);
        default: return m_iCycle - m_iPhaseStart > 5;
        }
    }

    bool Still() const {
        if (m_recent.size() < kStillFrames) return false;
        const SimRobot& a = m_recent.front().robot;
        for (const Sample& s : m_recent) {
            const SimRobot& r = s.robot;
            if (hypot(r.x - a.x, r.y - a.y) > kStillMove || fabs(r.z - a.z) > kStillMove || fabs(r.upz - a.upz) > kStillTurn)
                return false;
        }
        return true;
    }

    void StartRun(const Sample& s) {
        m_start = s;
        m_result.bDone = true;
        if (m_o.dShot > 0) {
            // The ball rolls from its offset toward the robot's back.
            PlaceBall(m_start.bx, m_start.by, m_o.dShot);
            m_bShotSeen = false;
        }
        if (m_m.start) m_m.start();
        Enter(PH_RUN);
        if (m_o.dSeconds > 0 && !m_m.bWalkStop) RunTimed(s);
        else Run(s);
    }

    // The ball at the trial's offset from the torso as the latest frame shows
    // it, rolling toward the robot's back at dSpeed; (x, y) is where it was put.
    void PlaceBall(double& x, double& y, double dSpeed) {
        if (m_recent.empty() || !(m_o.bBallGiven || m_m.bBall)) return;
        const SimRobot& r = m_recent.back().robot;
        double h = r.heading * kPi / 180;
        double dx = m_result.dx, dy = m_result.dy;
        x = r.x + dx * cos(h) - dy * sin(h);
        y = r.y + dx * sin(h) + dy * cos(h);
        SendBall(x, y, -dSpeed * cos(h), -dSpeed * sin(h));
    }

    // The ball at rest at the trial's offset, unless it is to be rolled as the motion starts.
    void PlaceBall() {
        if (m_o.dShot > 0) return;
        double x, y;
        PlaceBall(x, y, 0);
    }

    // (x, y) of the server frame in the frame of the robot as it stood at the
    // start: ahead and to the left of the torso.
    void StartFrame(double x, double y, double& ahead, double& left) const {
        const SimRobot& a = m_start.robot;
        double h = a.heading * kPi / 180, dx = x - a.x, dy = y - a.y;
        ahead = dx * cos(h) + dy * sin(h);
        left = -dx * sin(h) + dy * cos(h);
    }

    // The reach figures of one sample: when the body was on the ground, how
    // far to the side the torso and the low parts came.
    void TrackReach(const Sample& s) {
        const double t = static_cast<double>(m_iCycle - m_iRunStart) / kCyclesPerSecond;
        double ahead, left;
        StartFrame(s.robot.x, s.robot.y, ahead, left);
        m_result.dTorso = max(m_result.dTorso, left * m_iSide);
        bool bHead = false, bHeadLow = false;
        vector<BodyPart> parts = s.parts;
        if (parts.empty()) parts.push_back(BodyPart{"torso", s.robot.x, s.robot.y, s.robot.z});
        for (const BodyPart& p : parts) {
            if (p.sName == "head") {
                bHead = true;
                bHeadLow = p.z < kLowZ;
            }
            if (p.z >= kLowZ) continue;
            StartFrame(p.x, p.y, ahead, left);
            if (m_result.sReachPart.empty() || left * m_iSide > m_result.dReach) {
                m_result.dReach = left * m_iSide;
                m_result.sReachPart = p.sName;
            }
        }
        if (m_result.dGroundAt < 0 && s.robot.z < kLowZ && (!bHead || bHeadLow)) m_result.dGroundAt = t;
    }

    // The rolled ball: touched when its velocity changed at once, past when it got behind the robot.
    void TrackShot(const Sample& s) {
        if (!s.bBall) return;
        double ahead, left;
        StartFrame(s.bx, s.by, ahead, left);
        if (!m_bShotSeen) {
            // Frames from before the ball was put in place show it where it lay.
            if (hypot(s.bx - m_start.bx, s.by - m_start.by) > 0.3) return;
            m_bShotSeen = true;
            m_bHaveBallV = false;
            m_shotLast = s;
            return;
        }
        if (ahead < -kPastBehind) m_result.bPast = true;
        // By the frames' own clock: a frame may be a cycle older than the cycle that read it.
        double dt = s.dTime - m_shotLast.dTime;
        if (dt <= 0) return;
        double vx = (s.bx - m_shotLast.bx) / dt, vy = (s.by - m_shotLast.by) / dt;
        const double slowed = exp(-kBallDrag * dt);
        const bool bRolling = m_shotLast.iCycle - m_iRunStart >= kShotSlide * kCyclesPerSecond;
        if (m_bHaveBallV && bRolling && m_result.dTouchAt < 0 &&
            hypot(vx - m_ballVx * slowed, vy - m_ballVy * slowed) > kTouchDeltaV)
            m_result.dTouchAt = static_cast<double>(m_shotLast.iCycle - m_iRunStart) / kCyclesPerSecond;
        m_ballVx = vx;
        m_ballVy = vy;
        m_bHaveBallV = true;
        m_shotLast = s;
    }

    void Settle() {
        bool bWantUp = m_prepare == PREP_SQUAT || m_prepare == PREP_NONE;
        if (Still() && !m_recent.empty()) {
            double upz = m_recent.back().robot.upz;
            if (bWantUp ? upz >= 0.9 : upz < kFallen) {
                m_iTries = 0;
                if (m_o.iSteps > 0 && bWantUp) {
                    m_iStepsDone = 0;
                    ACT.ClearAll();
                    Enter(PH_STEPS);
                } else {
                    PlaceBall();
                    Enter(PH_BALL);
                }
                return;
            }
        }
        if (m_iCycle - m_iPhaseStart > kSettleTimeout) {
            if (++m_iTries >= kPlaceTries) {
                m_result.sOutcome = "not started";
                Finish();
                return;
            }
            Enter(PH_PLACE);
        }
    }

    void Track(const Sample& s) {
        if (m_result.bShot && m_phase != PH_DONE) TrackShot(s);
        if (!s.bRobot) return;
        if (m_result.bReach) TrackReach(s);
        if (m_pTrack != nullptr) {
            *m_pTrack << m_result.iTrial << " " << m_iCycle - m_iRunStart << " " << s.robot.x << " " << s.robot.y << " "
                      << s.robot.z << " " << s.robot.heading << " " << s.robot.upz << " " << s.bx << " " << s.by;
            // With the reach: each body part, its name (blanks as _) and its centre.
            for (const BodyPart& p : s.parts) {
                string sName = p.sName;
                for (char& c : sName)
                    if (c == ' ') c = '_';
                *m_pTrack << " " << sName << " " << p.x << " " << p.y << " " << p.z;
            }
            *m_pTrack << "\n";
        }
        double upz = s.robot.upz;
        m_result.dMinUpz = min(m_result.dMinUpz, upz);
        if (upz >= kUpright) m_bWasUp = true;
        if (m_bWasUp && upz < kFallen && !m_bFell) {
            m_bFell = true;
            m_result.dFellAt = static_cast<double>(m_iCycle - m_iRunStart) / kCyclesPerSecond;
        }
        m_lastUpz = upz;
    }

    void BeginRun(const Sample& s) {
        m_bWasUp = false;
        m_bFell = false;
        m_lastUpz = s.robot.upz;
        m_result.dMinUpz = s.robot.upz;
        m_iRunStart = m_iCycle;
        m_walkLast = s;
        m_turns.clear();
        m_turns.push_back({s.iCycle, 0.0});
        m_bTimeUp = false;
        ACT.ClearAll();
    }

    void EndRun() {
        m_iEnd = m_iCycle;
        if (m_m.bGetUp) {
            // The sequence's calls are counted from 1 at the first call (time 0).
            auto at = [](int iCall) { return iCall > 0 ? static_cast<double>(iCall - 1) / kCyclesPerSecond : -1.0; };
            m_result.dDiveEnd = at(g_getUp.iDiveEnd);
            m_result.dFallSeenAt = at(g_getUp.iFallSeen);
            m_result.iClimbs = g_getUp.iClimbs;
            m_result.dUpAt = at(g_getUp.iUp);
        }
        m_ballRecent.clear();
        Enter(PH_WATCH);
    }

    void Run(const Sample& s) {
        if (m_phase == PH_RUN && m_iCycle == m_iPhaseStart) BeginRun(s);
        Track(s);
        if (m_m.bWalkStop && m_o.dSeconds > 0) WalkBeforeStop(s);
        ++m_result.iCycles;
        g_dUpz = m_lastUpz;
        if (m_m.play() || m_result.iCycles >= kMaxRunCycles + m_o.dSeconds * kCyclesPerSecond) {
            if (m_m.bWalkStop && m_o.dSeconds > 0 && !m_bTimeUp) Walked(m_walkLast);
            EndRun();
        }
    }

    // A walk with a stop under --seconds: the walk figures up to the call that begins the
    // stop (or up to the fall); the outcome is the trial's, after the stop and the watch.
    void WalkBeforeStop(const Sample& s) {
        if (m_bTimeUp || !s.bRobot) return;
        if (m_bFell || g_iWalkSteps >= g_iStopAfterSteps) {
            m_bTimeUp = true;
            Walked(m_walkLast);
            return;
        }
        m_result.dTurn += Normalize(s.robot.heading - m_walkLast.robot.heading);
        m_walkLast = s;
        KeepTurn(s);
    }

    // The summed turn of the samples of the last gait cycle.
    void KeepTurn(const Sample& s) {
        m_turns.push_back({s.iCycle, m_result.dTurn});
        while (m_turns.size() > 1 && m_turns.front().first <= s.iCycle - kGaitCycleCycles) m_turns.pop_front();
    }

    // The walk figures up to the sample s, from the sample the gait started on.
    void Walked(const Sample& s) {
        const SimRobot& a = m_start.robot;
        const SimRobot& b = s.robot;
        double h = a.heading * kPi / 180, dx = b.x - a.x, dy = b.y - a.y;
        m_result.dWalkS = static_cast<double>(s.iCycle - m_iRunStart) / kCyclesPerSecond;
        m_result.dDist = hypot(dx, dy);
        m_result.dForward = dx * cos(h) + dy * sin(h);
        m_result.dDrift = -dx * sin(h) + dy * cos(h);
        double dSum = 0;
        for (const auto& t : m_turns) dSum += t.second;
        m_result.dTurnCycle = m_turns.empty() ? m_result.dTurn : dSum / static_cast<double>(m_turns.size());
    }

    // A gait called cycle after cycle: until the time is up and the gait cycle
    // under way has ended, or until the robot falls.
    void RunTimed(const Sample& s) {
        if (m_phase == PH_RUN && m_iCycle == m_iPhaseStart) BeginRun(s);
        Track(s);
        if (s.bRobot && !m_bTimeUp) {
            if (m_bFell) {
                Walked(m_walkLast); // up to the last frame before the fall
                EndRun();
                return;
            }
            m_result.dTurn += Normalize(s.robot.heading - m_walkLast.robot.heading);
            m_walkLast = s;
            KeepTurn(s);
        }
        if (!m_bTimeUp && m_iCycle - m_iRunStart >= m_o.dSeconds * kCyclesPerSecond) {
            m_bTimeUp = true;
            Walked(m_walkLast);
        }
        ++m_result.iCycles;
        bool bCycleEnd = m_m.play();
        if ((m_bTimeUp && bCycleEnd) || m_result.iCycles >= kMaxRunCycles + m_o.dSeconds * kCyclesPerSecond) EndRun();
    }

    void Watch(const Sample& s) {
        Track(s);
        // Still from the first sample of the first still window that lies wholly after the motion.
        if (s.bRobot && m_result.dStill < 0 && Still() && m_recent.front().iCycle > m_iEnd)
            m_result.dStill = static_cast<double>(m_recent.front().iCycle - m_iEnd) / kCyclesPerSecond;
        if (s.bBall) {
            m_ballRecent.push_back(s);
            if (m_ballRecent.size() > kStillFrames) m_ballRecent.pop_front();
            m_lastBall = s;
        }
        int watched = m_iCycle - m_iEnd;
        bool bBallRests = m_ballRecent.size() >= kStillFrames &&
                          hypot(m_ballRecent.back().bx - m_ballRecent.front().bx, m_ballRecent.back().by - m_ballRecent.front().by) <
                              kBallRestMove;
        if (watched >= m_o.dWatch * kCyclesPerSecond && (bBallRests || watched >= kMaxWatchCycles)) {
            m_result.sOutcome = m_bFell ? "fell" : (m_lastUpz >= kUpright ? "stood" : "down");
            m_result.bUpAtEnd = m_lastUpz >= kUpright;
            double ddx = m_lastBall.bx - m_start.bx, ddy = m_lastBall.by - m_start.by;
            m_result.dBallDist = hypot(ddx, ddy);
            m_result.dBallDir =
                m_result.dBallDist > 1e-3 ? Normalize(atan2(ddy, ddx) * 180 / kPi - m_start.robot.heading) : 0;
            Finish();
        }
    }

    void Finish() {
        m_results.push_back(m_result);
        ACT.ClearAll();
        if (static_cast<int>(m_results.size()) >= m_o.iRepeat) Enter(PH_DONE);
        else Enter(PH_PLACE);
    }

    const Options& m_o;
    const MotionEntry& m_m;
    SimMonitor& m_mon;
    ostream* m_pTrack;
    Prepare m_prepare;
    Phase m_phase = PH_WAIT_SCENE;
    int m_iCycle = 0, m_iPhaseStart = 0, m_iEnd = 0, m_iTries = 0, m_iRunStart = 0, m_iStepsDone = 0;
    deque<Sample> m_recent, m_ballRecent;
    deque<pair<int, double>> m_turns; // (cycle, summed turn) of the last gait cycle's samples
    Sample m_start, m_lastBall, m_walkLast;
    bool m_bWasUp = false, m_bFell = false, m_bTimeUp = false;
    double m_lastUpz = 1;
    const int m_iSide; // the side the reach is reported for; 0: none
    // The rolled ball: its last sample once in place, and its velocity then.
    bool m_bShotSeen = false, m_bHaveBallV = false;
    Sample m_shotLast;
    double m_ballVx = 0, m_ballVy = 0;
    TrialResult m_result;
    vector<TrialResult> m_results;
};

string Fixed(double d, int prec) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%.*f", prec, d);
    string s = buf;
    if (s == "-0" || s.find_first_not_of("-0.") == string::npos) s = s[0] == '-' ? s.substr(1) : s;
    return s;
}

// The outcomes of a set of trials.
struct Outcomes {
    int n = 0, stood = 0, fell = 0, down = 0, notStarted = 0;
    // Counts one trial; false for a trial that never started.
    bool Count(const TrialResult& r) {
        if (!r.bDone) {
            ++notStarted;
            return false;
        }
        if (r.sOutcome == "stood") ++stood;
        else if (r.sOutcome == "fell") ++fell;
        else ++down;
        return true;
    }
};

struct Totals : Outcomes {
    double distMin = 0, distMax = 0, distSum = 0, dirMin = 0, dirMax = 0, dirSum = 0, stillSum = 0;
    int stillN = 0, cyclesMin = 0, cyclesMax = 0, done = 0;
};

Totals Sum(const vector<TrialResult>& rs) {
    Totals t;
    t.n = static_cast<int>(rs.size());
    for (const TrialResult& r : rs) {
        if (!t.Count(r)) continue;
        if (t.done == 0) {
            t.distMin = t.distMax = r.dBallDist;
            t.dirMin = t.dirMax = r.dBallDir;
            t.cyclesMin = t.cyclesMax = r.iCycles;
        }
        ++t.done;
        t.distMin = min(t.distMin, r.dBallDist);
        t.distMax = max(t.distMax, r.dBallDist);
        t.distSum += r.dBallDist;
        t.dirMin = min(t.dirMin, r.dBallDir);
        t.dirMax = max(t.dirMax, r.dBallDir);
        t.dirSum += r.dBallDir;
        t.cyclesMin = min(t.cyclesMin, r.iCycles);
        t.cyclesMax = max(t.cyclesMax, r.iCycles);
        if (r.dStill >= 0) {
            t.stillSum += r.dStill;
            ++t.stillN;
        }
    }
    return t;
}

// Smallest, largest and sum of a figure over the trials that have it.
struct Spread {
    int n = 0;
    double dMin = 0, dMax = 0, dSum = 0;
    void Add(double d) {
        dMin = n == 0 ? d : min(dMin, d);
        dMax = n == 0 ? d : max(dMax, d);
        dSum += d;
        ++n;
    }
    double Mean() const { return n > 0 ? dSum / n : 0; }
    string Text(int prec, const string& sUnit) const {
        return Fixed(dMin, prec) + " to " + Fixed(dMax, prec) + " " + sUnit + ", mean " + Fixed(Mean(), prec);
    }
};

// The reach, shot and get-up figures of a set of trials.
struct BodyTotals {
    Spread ground, torso, reach, upAfter;
    int touched = 0, past = 0, fallSeen = 0, up = 0, upAtEnd = 0;
};

BodyTotals SumBody(const vector<TrialResult>& rs) {
    BodyTotals t;
    for (const TrialResult& r : rs) {
        if (!r.bDone) continue;
        if (r.dGroundAt >= 0) t.ground.Add(r.dGroundAt);
        t.torso.Add(r.dTorso);
        if (!r.sReachPart.empty()) t.reach.Add(r.dReach);
        if (r.dTouchAt >= 0) ++t.touched;
        if (r.bPast) ++t.past;
        if (r.dFallSeenAt >= 0) ++t.fallSeen;
        if (r.bUpAtEnd) ++t.upAtEnd;
        if (r.dUpAt >= 0) {
            ++t.up;
            t.upAfter.Add(r.dUpAt - r.dDiveEnd);
        }
    }
    return t;
}

string SideWord(int iSide) { return iSide > 0 ? "left" : "right"; }

// After a trial's line: when the body was on the ground and how far it
// reached, what became of the rolled ball, how the robot got up.
string BodyText(const TrialResult& r) {
    string e;
    if (r.bReach) {
        e += "; on the ground " + (r.dGroundAt >= 0 ? "at " + Fixed(r.dGroundAt, 2) + " s" : string("never")) + ", torso " +
             Fixed(r.dTorso, 2) + " m " + SideWord(r.iSide) + ", reach ";
        e += r.sReachPart.empty() ? string("none") : Fixed(r.dReach, 2) + " m (" + r.sReachPart + ")";
    }
    if (r.bShot) {
        e += "; ball " + (r.dTouchAt >= 0 ? "touched at " + Fixed(r.dTouchAt, 2) + " s" : string("not touched")) + ", " +
             (r.bPast ? "got past" : "kept out");
    }
    if (r.bGetUp) {
        e += "; dive over at " + Fixed(r.dDiveEnd, 2) + " s, " +
             (r.dFallSeenAt >= 0 ? "fall seen at " + Fixed(r.dFallSeenAt, 2) + " s" : string("no fall seen")) + ", " +
             to_string(r.iClimbs) + (r.iClimbs == 1 ? " climb, " : " climbs, ");
        e += r.dUpAt >= 0 ? "up at " + Fixed(r.dUpAt, 2) + " s (" + Fixed(r.dUpAt - r.dDiveEnd, 2) + " s after the dive)"
                          : "not up within " + to_string(kGetUpLimit / kCyclesPerSecond) + " s";
        e += r.bUpAtEnd ? ", upright at the end" : ", not upright at the end";
    }
    return e;
}

string BodyTotalText(const vector<TrialResult>& rs) {
    if (rs.empty()) return "";
    const TrialResult& a = rs.front();
    BodyTotals t = SumBody(rs);
    string e;
    if (a.bReach) {
        e += "; on the ground in " + to_string(t.ground.n);
        if (t.ground.n > 0) e += " (at " + t.ground.Text(2, "s") + ")";
        if (t.torso.n > 0) e += "; torso " + t.torso.Text(2, "m " + SideWord(a.iSide));
        if (t.reach.n > 0) e += "; reach " + t.reach.Text(2, "m");
    }
    if (a.bShot) e += "; ball touched in " + to_string(t.touched) + ", got past in " + to_string(t.past);
    if (a.bGetUp) {
        e += "; fall seen in " + to_string(t.fallSeen) + ", up in " + to_string(t.up);
        if (t.up > 0) e += " (" + t.upAfter.Text(2, "s") + " after the dive)";
        e += ", upright at the end in " + to_string(t.upAtEnd);
    }
    return e;
}

string JsonOr(bool bHave, const string& sValue) { return bHave ? sValue : "null"; }

string BodyJson(const TrialResult& r) {
    string e;
    if (r.bReach)
        e += ",\"side\":\"" + SideWord(r.iSide) + "\",\"ground_s\":" + JsonOr(r.dGroundAt >= 0, Fixed(r.dGroundAt, 2)) +
             ",\"torso_m\":" + Fixed(r.dTorso, 3) + ",\"reach_m\":" + JsonOr(!r.sReachPart.empty(), Fixed(r.dReach, 3)) +
             ",\"reach_part\":" + JsonOr(!r.sReachPart.empty(), "\"" + r.sReachPart + "\"");
    if (r.bShot)
        e += ",\"touched_s\":" + JsonOr(r.dTouchAt >= 0, Fixed(r.dTouchAt, 2)) + ",\"past\":" + (r.bPast ? "true" : "false");
    if (r.bGetUp)
        e += ",\"dive_s\":" + Fixed(r.dDiveEnd, 2) + ",\"fall_seen_s\":" + JsonOr(r.dFallSeenAt >= 0, Fixed(r.dFallSeenAt, 2)) +
             ",\"climbs\":" + to_string(r.iClimbs) + ",\"up_s\":" + JsonOr(r.dUpAt >= 0, Fixed(r.dUpAt, 2)) +
             ",\"upright_at_end\":" + (r.bUpAtEnd ? "true" : "false");
    return e;
}

string BodyTotalJson(const vector<TrialResult>& rs) {
    if (rs.empty()) return "";
    const TrialResult& a = rs.front();
    BodyTotals t = SumBody(rs);
    string e;
    if (a.bReach)
        e += ",\"on_ground\":" + to_string(t.ground.n) + ",\"ground_s_mean\":" + JsonOr(t.ground.n > 0, Fixed(t.ground.Mean(), 2)) +
             ",\"torso_m_mean\":" + JsonOr(t.torso.n > 0, Fixed(t.torso.Mean(), 3)) +
             ",\"reach_m_min\":" + JsonOr(t.reach.n > 0, Fixed(t.reach.dMin, 3)) +
             ",\"reach_m_mean\":" + JsonOr(t.reach.n > 0, Fixed(t.reach.Mean(), 3));
    if (a.bShot) e += ",\"touched\":" + to_string(t.touched) + ",\"past\":" + to_string(t.past);
    if (a.bGetUp)
        e += ",\"fall_seen\":" + to_string(t.fallSeen) + ",\"up\":" + to_string(t.up) +
             ",\"upright_at_end\":" + to_string(t.upAtEnd) +
             ",\"up_after_dive_s_mean\":" + JsonOr(t.up > 0, Fixed(t.upAfter.Mean(), 2));
    return e;
}

void PrintText(ostream& out, const string& sMotion, const vector<TrialResult>& rs) {
    for (const TrialResult& r : rs) {
        out << "trial " << r.iTrial << " " << sMotion << " ball " << Fixed(r.dx, 3) << "," << Fixed(r.dy, 3) << ": ";
        if (!r.bDone) {
            out << "not started (the robot did not stand still after " << kPlaceTries << " placements)\n";
            continue;
        }
        out << r.sOutcome << ", ";
        if (r.dStill >= 0) out << "still after " << Fixed(r.dStill, 2) << " s";
        else out << "not still";
        out << ", ball " << Fixed(r.dBallDist, 2) << " m at " << Fixed(r.dBallDir, 1) << " deg, " << r.iCycles
            << " cycles" << BodyText(r) << "\n";
    }
    Totals t = Sum(rs);
    out << "total " << sMotion << ": " << t.n << " trials, stood " << t.stood << ", fell " << t.fell << ", down " << t.down;
    if (t.notStarted > 0) out << ", not started " << t.notStarted;
    if (t.done > 0) {
        out << "; ball " << Fixed(t.distMin, 2) << " to " << Fixed(t.distMax, 2) << " m, mean " << Fixed(t.distSum / t.done, 2)
            << "; direction " << Fixed(t.dirMin, 1) << " to " << Fixed(t.dirMax, 1) << " deg, mean "
            << Fixed(t.dirSum / t.done, 1) << "; ";
        if (t.stillN > 0) out << "still after mean " << Fixed(t.stillSum / t.stillN, 2) << " s (" << t.stillN << " trials)";
        else out << "never still";
        out << "; " << t.cyclesMin;
        if (t.cyclesMax != t.cyclesMin) out << " to " << t.cyclesMax;
        out << " cycles" << BodyTotalText(rs);
    }
    out << "\n";
}

void PrintJson(ostream& out, const string& sMotion, const vector<TrialResult>& rs) {
    out << "{\"motion\":\"" << sMotion << "\",\"trials\":[";
    for (size_t i = 0; i < rs.size(); ++i) {
        const TrialResult& r = rs[i];
        if (i) out << ",";
        out << "{\"trial\":" << r.iTrial << ",\"ball_dx\":" << Fixed(r.dx, 3) << ",\"ball_dy\":" << Fixed(r.dy, 3);
        if (!r.bDone) {
            out << ",\"outcome\":\"not started\"}";
            continue;
        }
        out << ",\"outcome\":\"" << r.sOutcome << "\",\"still_s\":" << (r.dStill >= 0 ? Fixed(r.dStill, 2) : "null")
            << ",\"ball_m\":" << Fixed(r.dBallDist, 3) << ",\"ball_dir_deg\":" << Fixed(r.dBallDir, 1)
            << ",\"cycles\":" << r.iCycles << ",\"min_upz\":" << Fixed(r.dMinUpz, 3) << BodyJson(r) << "}";
    }
    Totals t = Sum(rs);
    out << "],\"total\":{\"trials\":" << t.n << ",\"stood\":" << t.stood << ",\"fell\":" << t.fell << ",\"down\":" << t.down
        << ",\"not_started\":" << t.notStarted;
    if (t.done > 0)
        out << ",\"ball_m_min\":" << Fixed(t.distMin, 3) << ",\"ball_m_max\":" << Fixed(t.distMax, 3)
            << ",\"ball_m_mean\":" << Fixed(t.distSum / t.done, 3) << ",\"ball_dir_deg_min\":" << Fixed(t.dirMin, 1)
            << ",\"ball_dir_deg_max\":" << Fixed(t.dirMax, 1) << ",\"ball_dir_deg_mean\":" << Fixed(t.dirSum / t.done, 1)
            << ",\"still_s_mean\":" << (t.stillN > 0 ? Fixed(t.stillSum / t.stillN, 2) : "null") << BodyTotalJson(rs);
    out << "}}\n";
}

// The report of a timed gait: per trial how far, how fast and how straight
// the robot walked, and whether and when it fell.
struct WalkTotals : Outcomes {
    int fellWalking = 0, done = 0;
    double dist[3] = {0, 0, 0}, speed[3] = {0, 0, 0}, fwd[3] = {0, 0, 0}, drift[3] = {0, 0, 0}, turn[3] = {0, 0, 0};
};

double Speed(const TrialResult& r) { return r.dWalkS > 0 ? r.dDist / r.dWalkS : 0; }

void AddTo(double* a, double v, bool bFirst) {
    if (bFirst) a[0] = a[1] = v;
    a[0] = min(a[0], v);
    a[1] = max(a[1], v);
    a[2] += v;
}

WalkTotals SumWalks(const vector<TrialResult>& rs, double dSeconds) {
    WalkTotals t;
    t.n = static_cast<int>(rs.size());
    for (const TrialResult& r : rs) {
        if (!t.Count(r)) continue;
        if (r.dFellAt >= 0 && r.dFellAt <= dSeconds) ++t.fellWalking;
        bool bFirst = t.done == 0;
        AddTo(t.dist, r.dDist, bFirst);
        AddTo(t.speed, Speed(r), bFirst);
        AddTo(t.fwd, r.dForward, bFirst);
        AddTo(t.drift, r.dDrift, bFirst);
        AddTo(t.turn, r.dTurn, bFirst);
        ++t.done;
    }
    return t;
}

string RangeText(const double* a, int done, int prec, const string& unit) {
    return Fixed(a[0], prec) + " to " + Fixed(a[1], prec) + " " + unit + ", mean " + Fixed(a[2] / done, prec);
}

void PrintWalkText(ostream& out, const string& sMotion, double dSeconds, const vector<TrialResult>& rs) {
    const string sTitle = sMotion + " " + Fixed(dSeconds, 2) + " s";
    for (const TrialResult& r : rs) {
        out << "trial " << r.iTrial << " " << sTitle << ": ";
        if (!r.bDone) {
            out << "not started (the robot did not stand still after " << kPlaceTries << " placements)\n";
            continue;
        }
        out << r.sOutcome;
        if (r.dFellAt >= 0) out << " at " << Fixed(r.dFellAt, 2) << " s";
        out << ", " << Fixed(r.dDist, 2) << " m in " << Fixed(r.dWalkS, 2) << " s (" << Fixed(Speed(r), 3)
            << " m/s), forward " << Fixed(r.dForward, 2) << " m, drift " << Fixed(r.dDrift, 2) << " m, heading "
            << Fixed(r.dTurn, 1) << " deg, " << r.iCycles << " cycles\n";
    }
    WalkTotals t = SumWalks(rs, dSeconds);
    out << "total " << sTitle << ": " << t.n << " trials, stood " << t.stood << ", fell " << t.fell << " (" << t.fellWalking
        << " while walking), down " << t.down;
    if (t.notStarted > 0) out << ", not started " << t.notStarted;
    if (t.done > 0)
        out << "; distance " << RangeText(t.dist, t.done, 2, "m") << "; speed " << RangeText(t.speed, t.done, 3, "m/s")
            << "; forward " << RangeText(t.fwd, t.done, 2, "m") << "; drift " << RangeText(t.drift, t.done, 2, "m")
            << "; heading " << RangeText(t.turn, t.done, 1, "deg");
    out << "\n";
}

string JsonRange(const string& sKey, const double* a, int done, int prec) {
    return ",\"" + sKey + "_min\":" + Fixed(a[0], prec) + ",\"" + sKey + "_max\":" + Fixed(a[1], prec) + ",\"" + sKey +
           "_mean\":" + Fixed(a[2] / done, prec);
}

void PrintWalkJson(ostream& out, const string& sMotion, double dSeconds, const vector<TrialResult>& rs) {
    out << "{\"motion\":\"" << sMotion << "\",\"seconds\":" << Fixed(dSeconds, 2) << ",\"trials\":[";
    for (size_t i = 0; i < rs.size(); ++i) {
        const TrialResult& r = rs[i];
        if (i) out << ",";
        out << "{\"trial\":" << r.iTrial;
        if (!r.bDone) {
            out << ",\"outcome\":\"not started\"}";
            continue;
        }
        out << ",\"outcome\":\"" << r.sOutcome << "\",\"fell_s\":" << (r.dFellAt >= 0 ? Fixed(r.dFellAt, 2) : "null")
            << ",\"walked_s\":" << Fixed(r.dWalkS, 2) << ",\"distance_m\":" << Fixed(r.dDist, 3)
            << ",\"speed_mps\":" << Fixed(Speed(r), 3) << ",\"forward_m\":" << Fixed(r.dForward, 3)
            << ",\"drift_m\":" << Fixed(r.dDrift, 3) << ",\"heading_deg\":" << Fixed(r.dTurn, 1)
            << ",\"heading_cycle_deg\":" << Fixed(r.dTurnCycle, 1) << ",\"cycles\":" << r.iCycles << ",\"min_upz\":" << Fixed(r.dMinUpz, 3) << "}";
    }
    WalkTotals t = SumWalks(rs, dSeconds);
    out << "],\"total\":{\"trials\":" << t.n << ",\"stood\":" << t.stood << ",\"fell\":" << t.fell
        << ",\"fell_walking\":" << t.fellWalking << ",\"down\":" << t.down << ",\"not_started\":" << t.notStarted;
    if (t.done > 0)
        out << JsonRange("distance_m", t.dist, t.done, 3) << JsonRange("speed_mps", t.speed, t.done, 3)
            << JsonRange("forward_m", t.fwd, t.done, 3) << JsonRange("drift_m", t.drift, t.done, 3)
            << JsonRange("heading_deg", t.turn, t.done, 1);
    out << "}}\n";
}

// Every message read, in the order the program used it, for replaying a trial.
class Recorder {
public:
    bool Open(const string& path) {
        m_out.open(path, ios::binary | ios::trunc);
        return static_cast<bool>(m_out);
    }
    void Add(char kind, const string& text) {
        if (m_out.is_open()) m_out << kind << " " << text.size() << "\n" << text << "\n";
    }

private:
    ofstream m_out;
};

} // namespace

int main(int argc, char** argv) {
    // The report goes to standard output; the agent's own lines go nowhere
    // (or to standard error with --verbose).
    ostream report(cout.rdbuf());
    cout.rdbuf(nullptr);
    Options o;
    bool bHelp = false;
    vector<MotionEntry> motions = TrialMotions();
    if (!ParseOptions(argc, argv, o, bHelp)) return 2;
    if (bHelp) {
        report << kUsage;
        for (const MotionEntry& m : motions) report << " " << m.sName;
        report << "\n";
        return 0;
    }
    // A motion file that does not load: its line on standard error, status 1, nothing played.
    if (!o.sMotions.empty()) {
        string sError;
        if (!LoadMotionFile(o.sMotions, EditableMotions(), sError)) {
            cerr << "motion-trial: " << sError << "\n";
            return 1;
        }
    }
    const MotionEntry* pMotion = nullptr;
    for (const MotionEntry& m : motions)
        if (o.sMotion == m.sName) pMotion = &m;
    if (pMotion == nullptr) {
        string known;
        for (const MotionEntry& m : motions) known += string(" ") + m.sName;
        Fail("unknown motion '" + o.sMotion + "'; known:" + known);
        return 2;
    }
    if (o.dSeconds > 0 && !pMotion->bGait && !pMotion->bWalkStop) {
        string gaits;
        for (const MotionEntry& m : motions)
            if (m.bGait) gaits += string(gaits.empty() ? "" : ", ") + m.sName;
        Fail("--seconds is for the gaits (" + gaits + ") and the walks with a stop, not '" + o.sMotion + "'");
        return 2;
    }
    // The walk before the stop: for the seconds, to the end of the gait cycle under way.
    if (o.dSeconds > 0 && pMotion->bWalkStop) {
        o.iWalkCycles = INT_MAX;
        g_dWalkSeconds = o.dSeconds;
    }
    if (!o.bBallGiven) {
        o.dx.dFrom = o.dx.dTo = 0.2;
        o.dy.dFrom = o.dy.dTo = pMotion->dBallDy;
    }
    if (o.bVerbose) cout.rdbuf(cerr.rdbuf());

    Recorder rec;
    if (!o.sRecord.empty() && !rec.Open(o.sRecord)) {
        Fail("cannot write '" + o.sRecord + "'");
        return 2;
    }
    connection.SetHostIP(o.sHost.c_str());
    connection.SetHostPort(o.iPort);
    wm.SetCmdUnum(o.iUnum);
    wm.SetTeamName(o.sTeam);
    wm.SetCmdType(CMD_KICK); // no decision layer: the trial drives the motions
    wm.m_bMatchStyle = o.bMatchStyle;
    wm.m_bFastGait = o.bFastGait;
    g_iStopAfterSteps = o.iWalkCycles;
    // The robot type as in play: its scene, its tables and for type 4 the toes read and held.
    wm.m_iRobotType = o.iType;
    SenseParse.m_bToes = o.iType == 4;
    if (o.bToeHold) {
        ACT.dToeTarget = o.dToeTarget;
        ACT.dToeGain = o.dToeGain;
    }
    if (!connection.Connect()) {
        Fail("cannot connect to the agent port " + o.sHost + ":" + to_string(o.iPort));
        return 1;
    }
    SimMonitor mon;
    string err;
    if (!mon.Connect(o.sHost, o.iMonitorPort, err)) {
        Fail("cannot connect to the monitor port " + o.sHost + ":" + to_string(o.iMonitorPort) + ": " + err);
        return 1;
    }
    connection.SendMsg(Robot::SceneMessage(o.iType));

    ofstream track;
    if (!o.sTrack.empty()) {
        track.open(o.sTrack, ios::trunc);
        if (!track) {
            Fail("cannot write '" + o.sTrack + "'");
            return 2;
        }
    }
    SimState st;
    Trial trial(o, *pMotion, mon, o.sTrack.empty() ? nullptr : &track);
    bool bInit = false;
    chrono::steady_clock::time_point tInit;
    int iLateFrames = 0; // sync mode: cycles whose monitor frame did not come in time
    double dFrameTime = -1; // game time of the newest monitor frame
    vector<BodyPart> parts; // the robot's body parts in the newest full frame, when the trial wants them
    string msg, frame, cmd;
    auto fail = [&](const string& sWhy) {
        Fail(sWhy);
        report.flush();
        PrintText(cerr, o.sMotion, trial.Results());
        return 1;
    };
    while (!trial.Finished()) {
        if (!connection.ReceiveMsg(msg)) return fail("the server stopped answering on the agent port");
        rec.Add('A', msg);
        SenseParse.Parse(msg);
        wm.UpdateAll();
        ACT.ClearControl();
        timer.CheckTimer();
        if (!bInit) {
            bInit = true;
            tInit = chrono::steady_clock::now();
            ostringstream ss;
            ss << "(init (unum " << o.iUnum << ")(teamname " << o.sTeam << "))";
            connection.SendMsg(ss.str());
        } else if (wm.m_iUnum == 0 &&
                   chrono::duration<double>(chrono::steady_clock::now() - tInit).count() >= kNoPlaceSeconds) {
            Fail("the server gave the robot no place: team full, or its robot type refused");
            return 1;
        } else if (trial.WaitingForScene() &&
                   chrono::duration<double>(chrono::steady_clock::now() - tInit).count() >= kNoSceneSeconds) {
            Fail("the monitor port showed no robot " + to_string(wm.m_iUnum) + " within " +
                 to_string(static_cast<int>(kNoSceneSeconds)) + " s");
            return 1;
        }
        bool bNew = false;
        auto apply = [&] {
            rec.Add('M', frame);
            if (ApplySimFrame(frame, st)) {
                dFrameTime = st.time;
                if (st.full) {
                    bNew = true;
                    if (trial.WantsParts() && wm.m_iUnum != 0)
                        ReadBodyParts(frame, wm.m_iUnum, wm.m_bIsLeft ? 'L' : 'R', parts);
                }
            }
        };
        while (mon.ReadFrame(frame, 0)) apply();
        // In sync mode the server runs as fast as the answers come, and the
        // monitor frames may lag behind: while the game clock runs, wait for
        // the frame of this cycle (or of the cycle before, as frames come
        // every second cycle).
        if (o.bSync && wm.GetPlayMode() == "PlayOn") {
            auto deadline = chrono::steady_clock::now() + chrono::milliseconds(kFrameWaitMs);
            while (dFrameTime < wm.GetGameTime() - kFrameLag) {
                int ms = static_cast<int>(
                    chrono::duration_cast<chrono::milliseconds>(deadline - chrono::steady_clock::now()).count());
                if (ms <= 0 || !mon.ReadFrame(frame, ms)) {
                    ++iLateFrames;
                    break;
                }
                apply();
            }
        }
        if (mon.Closed()) return fail("the server closed the monitor port");
        mon.Send("(reqfullstate)");
        trial.Cycle(st, bNew, parts);
        ACT.MakeCommand(cmd);
        // In sync mode the server steps on only once the robot has sent (syn) after its command.
        if (o.bSync) cmd += "(syn)";
        connection.SendMsg(cmd);
    }
    if (o.dSeconds > 0) {
        if (o.bJson) PrintWalkJson(report, o.sMotion, o.dSeconds, trial.Results());
        else PrintWalkText(report, o.sMotion, o.dSeconds, trial.Results());
    } else if (o.bJson) {
        PrintJson(report, o.sMotion, trial.Results());
    } else {
        PrintText(report, o.sMotion, trial.Results());
    }
    report.flush();
    if (iLateFrames > 0)
        cerr << "motion-trial: in " << iLateFrames << " cycles the monitor frame of the cycle did not come within "
             << kFrameWaitMs << " ms; those cycles used the frame before\n";
    return 0;
}
