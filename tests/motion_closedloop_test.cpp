// The motions against joints that follow the commanded speeds as the
// simulator's effectors do: a speed in radians per second, clamped to
// +-6.14, held until another is sent; every cycle of 0.02 s the angle moves
// by speed * 0.02 * 180 / 3.1415926 degrees and stays within the joint's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acthandle.h"
#include "motiontables.h"
#include "timer.h"
#include "worldmodel.h"

namespace {

// Joint ranges in degrees, JointID order.
const double kLow[22] = {-120, -45, -120, -120, -1, -95, -120, -120, -90, -1, -90,
                         -90,  -25, -45,  -25,  -25, -130, -130, -45, -45, -45, -25};
const double kHigh[22] = {120, 45, 120, 120, 95, 1, 120, 120, 1, 90, 1,
                          1,   45, 25,  100, 100, 1, 1,   75, 75, 25, 45};
const char* const kNames[22] = {"he1",  "he2",  "lae1", "rae1", "lae2", "rae2", "lae3", "rae3",
                                "lae4", "rae4", "lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
                                "lle4", "rle4", "lle5", "rle5", "lle6", "rle6"};

double Clamp(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// What one table asks of each joint at count T: joint -> target, as the
// player resolves it (variant parameters, mirroring; later rows replace
// earlier ones, conditional rows left out).
struct Goal {
    double target;
    double gain; // as written in the row (scaled rows: the factor)
};

std::map<int, Goal> TargetsAt(const MotionTable& m, int iArg, long T) {
    const MotionVariant& v = SelectVariant(m, iArg);
    std::map<int, Goal> out;
    double gain = 0;
    auto add = [&](const MotionRow& r) {
        if (r.iCond != COND_ALWAYS) return;
        int j = r.iJoint;
        double t = r.iParam >= 0 ? v.adParam[r.iParam] : r.dTarget;
        if (v.bMirror && j >= JID_LLEG_1) {
            if (j == JID_LLEG_2 || j == JID_RLEG_2 || j == JID_LLEG_6 || j == JID_RLEG_6) t = -t;
            j ^= 1;
        }
        out[j] = Goal{t, gain > 0 ? gain : r.dGain};
    };
    for (const MotionRow& r : m.everyCall) add(r);
    for (const MotionFrame& f : m.frames) {
        if (T < f.lFrom || T > f.lTo) continue;
        gain = f.bWholeBody ? f.dGain : 0;
        for (const MotionRow& r : f.rows) add(r);
    }
    return out;
}

// The error left after n cycles by the proportional law on one free joint.
double Predicted(double err, double gain, long n) {
    for (long k = 0; k < n && err > 1; ++k)
        err -= std::min(gain * err, 6.14) * 0.02 * 180 / 3.1415926;
    return err;
}

struct Played {
    const char* name;
    const MotionTable* table;
    int arg;
    std::function<bool()> call;
};

class MotionClosedLoop : public ::testing::Test {
protected:
    double angle[22] = {0};
    double held[22] = {0};
    std::vector<std::string> failures;

    void SetUp() override {
        ACT = ActHandle();
        timer = Timer();
        wm = WorldModel();
    }

    void Effectors(const std::string& cmd) {
        size_t p = 0;
        while ((p = cmd.find('(', p)) != std::string::npos) {
            size_t sp = cmd.find(' ', p);
            size_t e = cmd.find(')', p);
            std::string name = cmd.substr(p + 1, sp - p - 1);
            for (int j = 0; j < 22; ++j)
                if (name == kNames[j]) held[j] = std::stod(cmd.substr(sp + 1, e - sp - 1));
            p = e;
        }
        for (int j = 0; j < 22; ++j) {
            angle[j] += Clamp(held[j], -6.14, 6.14) * 0.02 * 180 / 3.1415926;
            angle[j] = Clamp(angle[j], kLow[j], kHigh[j]);
        }
    }

    // Plays the motion until it finishes, checking every cycle that each driven
    // joint's distance to its (reachable) target does not grow, and that at the
    // end of every window of at least iLong counts each joint of the window
    // has closed in on its target at least as the proportional law on a free
    // joint predicts (half as much again, plus half a degree, for the joint
    // ranges and the rounding). Returns the worst end-of-window error.
    double Play(const Played& p, int iLong) {
        double worst = 0;
        std::map<int, double> windowStartErr;
        long windowFrom = LONG_MIN;
        for (int cycle = 0; cycle < 400; ++cycle) {
            for (int j = 0; j < 22; ++j) wm.m_HJ[j].fAngle = angle[j];
            ACT.ClearControl();
            timer.CheckTimer();
            long T = timer.IsTimerRun() ? timer.GetTime() : 0;
            bool bDone = p.call();
            std::string cmd = ACT.MakeCommand();
            std::map<int, Goal> targets = TargetsAt(*p.table, p.arg, T);
            const MotionFrame* frame = nullptr;
            for (const MotionFrame& f : p.table->frames)
                if (T >= f.lFrom && T <= f.lTo) frame = &f;
            double before[22];
            std::copy(angle, angle + 22, before);
            if (frame && frame->lFrom != windowFrom) {
                windowFrom = frame->lFrom;
                windowStartErr.clear();
                for (auto& kv : targets)
                    windowStartErr[kv.first] =
                        std::fabs(angle[kv.first] - Clamp(kv.second.target, kLow[kv.first], kHigh[kv.first]));
            }
            Effectors(cmd);
            for (int j = 0; j < 22; ++j) {
                if (!ACT.HJControl[j].bCtrled) continue;
                auto it = targets.find(j);
                if (it == targets.end()) {
                    failures.push_back(std::string(p.name) + ": joint driven without a row " + kNames[j]);
                    continue;
                }
                double goal = Clamp(it->second.target, kLow[j], kHigh[j]);
                if (std::fabs(angle[j] - goal) > std::fabs(before[j] - goal) + 1e-9)
                    failures.push_back(std::string(p.name) + ": " + kNames[j] + " moves away at count " +
                                       std::to_string(T));
            }
            // Windows open downward ("count up to b") have no length; they are short gait frames.
            if (frame && frame->lFrom != kOpenWindow && T == frame->lTo && frame->lTo - frame->lFrom + 1 >= iLong) {
                for (auto& kv : targets) {
                    int j = kv.first;
                    double goal = Clamp(kv.second.target, kLow[j], kHigh[j]);
                    double err = std::fabs(angle[j] - goal);
                    long n = frame->lTo - frame->lFrom + 1;
                    double allowed = std::max(1.0, 1.5 * Predicted(windowStartErr[j], kv.second.gain, n) + 0.5);
                    worst = std::max(worst, err);
                    if (err > allowed + 1e-9) {
                        char buf[200];
                        snprintf(buf, sizeof buf, "%s: %s at count %ld is %.3f from %.2f (start %.3f)",
                                 p.name, kNames[j], T, err, goal, windowStartErr[j]);
                        failures.push_back(buf);
                    }
                }
            }
            if (bDone) return worst;
        }
        failures.push_back(std::string(p.name) + ": did not finish");
        return worst;
    }
};

} // namespace

TEST_F(MotionClosedLoop, JointsFollowEveryMotionAndLongWindowsConverge) {
    const MotionTables& t = Motions();
    std::vector<Played> plan = {
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"KickRight", &t.KickRight, 0, [] { return ACT.KickRight(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"KickLeft", &t.KickLeft, 0, [] { return ACT.KickLeft(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"KickSmallRight", &t.KickSmallRight, 0, [] { return ACT.KickSmallRight(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"KickSmallLeft", &t.KickSmallLeft, 0, [] { return ACT.KickSmallLeft(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"SteadyKickRight", &t.SteadyKickRight, 0, [] { return ACT.SteadyKickRight(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"SteadyKickLeft", &t.SteadyKickLeft, 0, [] { return ACT.SteadyKickLeft(); }},
        {"Squat", &t.Squat, 0, [] { return ACT.Squat(); }},
        {"PrepareToGetUp", &t.PrepareToGetUp, 0, [] { return ACT.PrepareToGetUp(); }},
        {"Climb_FaceDown", &t.Climb_FaceDown, 0, [] { return ACT.Climb_FaceDown(); }},
        {"Climb_FaceUp", &t.Climb_FaceUp, 0, [] { return ACT.Climb_FaceUp(); }},
        {"Catch", &t.Catch, 0, [] { return ACT.Catch(Vector()); }},
    };
    testing::internal::CaptureStdout();
    for (const Played& p : plan) {
        double worst = Play(p, 20);
        // The stances end close to their pose (the squat's elbows from 90
        // degrees away are the slowest, about 3 degrees short).
        std::string name = p.name;
        if (name == "Squat" || name == "PrepareToGetUp" || name == "Catch") {
            EXPECT_LT(worst, 3.0) << p.name;
        }
    }
    testing::internal::GetCapturedStdout();
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(MotionClosedLoop, GaitsDriveEveryJointTowardItsTarget) {
    const MotionTables& t = Motions();
    std::vector<Played> plan;
    auto add = [&](const char* name, const MotionTable* table, int arg, std::function<bool()> f, int times) {
        for (int i = 0; i < times; ++i) plan.push_back(Played{name, table, arg, f});
    };
    add("Squat", &t.Squat, 0, [] { return ACT.Squat(); }, 2);
    add("Walk", &t.Walk, 0, [] { return ACT.Walk(0, false); }, 4);
    add("WalkSmall", &t.WalkSmall, 0, [] { return ACT.WalkSmall(); }, 2);
    add("WalkBack", &t.WalkBack, 0, [] { return ACT.WalkBackEx(0, false); }, 4);
    add("StopWalkBack", &t.StopWalkBack, 0, [] { return ACT.WalkBackEx(2, false); }, 1);
    add("WalkBackLeft", &t.WalkBackLeft, 0, [] { return ACT.WalkBackEx(1, false); }, 1);
    add("WalkBackRight", &t.WalkBackRight, 0, [] { return ACT.WalkBackEx(-1, false); }, 1);
    add("WalkBackSmall", &t.WalkBackSmall, 0, [] { return ACT.WalkBackSmall(); }, 2);
    add("Move left", &t.Move, 1, [] { return ACT.Move(1); }, 2);
    add("Move right", &t.Move, -1, [] { return ACT.Move(-1); }, 2);
    add("TurnLeft", &t.TurnLeft, 1, [] { return ACT.TurnLeft(1); }, 2);
    add("TurnRight", &t.TurnRight, 0, [] { return ACT.TurnRight(0); }, 2);
    add("FootFall", &t.FootFall, 0, [] { return ACT.FootFall(); }, 2);
    add("StaticWalk", &t.StaticWalk, 0, [] { return ACT.StaticWalk(); }, 2);
    add("Step", &t.Step, 3, [] { return ACT.Step(3); }, 1);
    add("Step", &t.Step, 9, [] { return ACT.Step(9); }, 1);
    add("TestAct", &t.TestAct, 0, [] { return ACT.TestAct(); }, 1);
    add("FallDownForTest", &t.FallDownForTest, 1, [] { return ACT.FallDownForTest(0.3, true); }, 1);
    testing::internal::CaptureStdout();
    for (const Played& p : plan) Play(p, 20);
    testing::internal::GetCapturedStdout();
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// A target outside its joint's range cannot be reached; the only ones in the
// tables are these deliberate pushes against a limit (a flipped sign would
// show up here).
TEST(MotionTargets, OnlyKnownTargetsLieOutsideTheJointRanges) {
    const MotionTables& t = Motions();
    const MotionTable* all[] = {&t.Walk, &t.WalkSmall, &t.WalkBack, &t.WalkBackLeft, &t.WalkBackRight,
                                &t.StopWalkBack, &t.WalkBackSmall, &t.Move, &t.FootFall, &t.StaticWalk,
                                &t.Step, &t.TurnLeft, &t.TurnRight, &t.Squat, &t.KickRight, &t.KickLeft,
                                &t.KickSmallRight, &t.KickSmallLeft, &t.SteadyKickRight, &t.SteadyKickLeft,
                                &t.PrepareToGetUp, &t.Climb_FaceDown,
                                &t.Climb_FaceUp, &t.Catch, &t.FallDownForTest, &t.TestAct};
    std::set<std::string> outside;
    for (const MotionTable* m : all) {
        for (const MotionVariant& v : m->variants) {
            int arg = v.bAnyArg ? 12345 : v.iArg;
            for (long T = -50; T <= m->lEnd; ++T) {
                for (auto& kv : TargetsAt(*m, arg, T)) {
                    int j = kv.first;
                    if (kv.second.target >= kLow[j] && kv.second.target <= kHigh[j]) continue;
                    char buf[120];
                    snprintf(buf, sizeof buf, "%s %s %g", m->sName.c_str(), kNames[j], kv.second.target);
                    outside.insert(buf);
                }
            }
        }
    }
    const std::set<std::string> known = {
        // shoulders held back beyond their range
        "Walk lae1 -125", "Walk rae1 -125", "WalkSmall lae1 -125", "WalkSmall rae1 -125",
        "StopWalkBack lae1 -125", "StopWalkBack rae1 -125", "FootFall lae1 -125", "FootFall rae1 -125",
        "TurnLeft lae1 -125", "TurnLeft rae1 -125", "TurnRight lae1 -125", "TurnRight rae1 -125",
        "Squat lae1 -125", "Squat rae1 -125", "Catch lae1 -125", "Catch rae1 -125",
        // hip yaw-pitch turned outward against its upper limit
        "TurnLeft lle1 9.5", "TurnLeft rle1 9.5", "TurnLeft lle1 5", "TurnLeft rle1 5",
        "TurnRight lle1 8.5", "TurnRight rle1 8.5", "TurnRight lle1 5", "TurnRight rle1 5",
        "TestAct lle1 30",
        // hip pitch drawn back behind its lower limit
        "KickRight lle3 -25.28", "KickRight rle3 -38.45", "KickRight lle3 -46.28",
        "KickLeft lle3 -38.45", "KickLeft rle3 -25.28", "KickLeft rle3 -46.28",
        "SteadyKickRight lle3 -25.28", "SteadyKickRight rle3 -38.45", "SteadyKickRight lle3 -35",
        "SteadyKickLeft lle3 -38.45", "SteadyKickLeft rle3 -25.28", "SteadyKickLeft rle3 -35",
        // legs spread and elbows bent to their limits while climbing
        "Climb_FaceDown lle2 -100", "Climb_FaceDown rle2 100", "Climb_FaceDown lae4 -95",
        "Climb_FaceDown rae4 95", "Climb_FaceUp lle2 -30", "Climb_FaceUp rle2 30",
        "Climb_FaceUp lle2 50", "Climb_FaceUp rle2 -50", "Climb_FaceUp lae4 -95", "Climb_FaceUp rae4 95",
    };
    EXPECT_EQ(outside, known);
}
