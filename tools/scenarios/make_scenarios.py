#!/usr/bin/env python3
"""Writes the scenario sets of tools/scenarios (for tools/batch --scenario=DIR: one file per seed).

  tools/scenarios/make_scenarios.py [--speed=V] [--vz=VZ] [--shot-at=S] [--after=S] [--out=DIR]

keeper-shots-9/, keeper-shots-1/: 20 shots at the left team's own goal (x = -15) from 6 m out,
  the ball placed at (-9, 0) in play on, --shot-at game seconds after the kick-off, with speed
  --speed (m/s along the ground) and --vz (m/s up), aimed at 20 points spread evenly from
  y = -0.9 to +0.9 on the goal line; the left keeper (number 9, resp. 1) placed before the
  kick-off at (-14, 0) facing +x. Success: keep_out left, --after seconds after the shot.
empty-goal/: the same shots with number 9 placed at (-12, 8), off the ball's path; success: goal
  right (the ball crossed the line), for calibrating the speed: every shot must go in.
finishing/: the ball 2 m in front of the opponent's goal, at (13, 0), and the left team's
  number 5 placed 1 to 2 m from it at a random bearing, facing a random direction (random seed
  2024, so the set is always the same); success: goal left within 30 s.

set-plays/: the left team's own set plays, 20 of them (random seed 2025): 8 corner kicks at the
  spots where this server puts the ball (15 - 0.042, +-5.483), 8 kick-ins on a sideline and 4 goal
  kicks at (-14, 0). Before the kick-off the ball lies where it might have left the field and
  the team's numbers 1 (at its goal), 2 and 9 (2 to 7 m from the set play's spot, facing a random
  direction) are placed; 0.5 s after the kick-off the ball is put on the spot, and 0.2 s later the
  play mode is set (the referee keeps the ball where it lies at the change, after a 1 s pause). Success: the set play taken (play on before the referee's drop ball),
  within 16 s.

Positions in the server's frame (the left team's), headings in degrees from +x.
"""
import argparse
import json
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = 20
BALL = (-9.0, 0.0)
GOAL_X = -15.0
TARGET_Y = 0.9


def shot_targets():
    return [-TARGET_Y + 2 * TARGET_Y * k / (SHOTS - 1) for k in range(SHOTS)]


def shot(speed, vz, target_y):
    """The ball's velocity from BALL towards (GOAL_X, target_y) at speed along the ground."""
    dx, dy = GOAL_X - BALL[0], target_y - BALL[1]
    d = math.hypot(dx, dy)
    return [round(speed * dx / d, 4), round(speed * dy / d, 4), vz]


def shot_set(keeper, keeper_pos, success, speed, vz, shot_at, after, what):
    out = []
    for k, y in enumerate(shot_targets()):
        out.append(("shot-%02d.json" % (k + 1), {
            "name": "%s, shot %02d at y = %+.2f, %g m/s" % (what, k + 1, y, speed) + (", vz %g" % vz if vz else ""),
            "placements": [
                {"at": "before", "robots": [{"team": "left", "unum": keeper, "pos": list(keeper_pos), "heading": 0}]},
                {"at": shot_at, "ball": {"pos": list(BALL), "vel": shot(speed, vz, y)}, "play_mode": "PlayOn"}],
            "success": dict(success, within=round(shot_at + after, 3))}))
    return out


def finishing_set(seed=2024):
    rng = random.Random(seed)
    ball = (13.0, 0.0)
    out = []
    for k in range(SHOTS):
        r = rng.uniform(1.0, 2.0)
        bearing = rng.uniform(-math.pi, math.pi)
        heading = rng.uniform(-180.0, 180.0)
        pos = [round(ball[0] + r * math.cos(bearing), 3), round(ball[1] + r * math.sin(bearing), 3)]
        out.append(("finish-%02d.json" % (k + 1), {
            "name": "finishing %02d: number 5 %.2f m from the ball at %+.0f deg, facing %+.0f deg" % (
                k + 1, r, math.degrees(bearing), heading),
            "placements": [{"at": "before", "robots": [{"team": "left", "unum": 5, "pos": pos,
                                                         "heading": round(heading, 1)}],
                            "ball": {"pos": list(ball), "vel": [0, 0, 0]}}],
            "success": {"kind": "goal", "side": "left", "within": 30}}))
    return out


def set_play_set(seed=2025):
    rng = random.Random(seed)
    kinds = ["corner_kick_left"] * 8 + ["KickIn_Left"] * 8 + ["goal_kick_left"] * 4
    out = []
    for k, mode in enumerate(kinds):
        side = rng.choice((-1, 1))
        if mode == "corner_kick_left":
            spot = (14.958, 5.483 * side)
            before = (14.2, side * rng.uniform(2.0, 8.0))
        elif mode == "KickIn_Left":
            spot = (round(rng.uniform(-12.0, 12.0), 3), 10.0 * side)
            before = (spot[0] + rng.uniform(-1.5, 1.5), 9.0 * side)
        else:
            spot = (-14.0, 0.0)
            before = (-14.6, rng.uniform(-3.0, 3.0))
        robots = [{"team": "left", "unum": 1, "pos": [-14.0, 0.0], "heading": 0}]
        for unum in (2, 9):
            while True:
                r = rng.uniform(2.0, 7.0)
                a = rng.uniform(-math.pi, math.pi)
                x, y = spot[0] + r * math.cos(a), spot[1] + r * math.sin(a)
                if abs(x) < 14.5 and abs(y) < 9.5 and math.hypot(x + 14.0, y) > 1.5:
                    break
            robots.append({"team": "left", "unum": unum, "pos": [round(x, 3), round(y, 3)],
                           "heading": round(rng.uniform(-180.0, 180.0), 1)})
        out.append(("setplay-%02d.json" % (k + 1), {
            "name": "set play %02d: %s at (%.2f, %.2f)" % (k + 1, mode, spot[0], spot[1]),
            "placements": [
                {"at": "before", "robots": robots,
                 "ball": {"pos": [round(before[0], 3), round(before[1], 3)], "vel": [0, 0, 0]}},
                {"at": 0.5, "ball": {"pos": list(spot), "vel": [0, 0, 0]}},
                {"at": 0.7, "play_mode": mode}],
            "success": {"kind": "set_play_taken", "side": "left", "within": 16, "mode": mode}}))
    return out


def write_set(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith(".json"):
            os.remove(os.path.join(folder, name))
    for name, sc in files:
        with open(os.path.join(folder, name), "w") as f:
            json.dump(sc, f, indent=1)
            f.write("\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--speed", type=float, default=8.0, help="shot speed along the ground, m/s")
    ap.add_argument("--vz", type=float, default=2.0, help="shot speed upwards, m/s")
    ap.add_argument("--shot-at", type=float, default=2.0, help="game seconds after the kick-off")
    ap.add_argument("--after", type=float, default=4.5, help="success window after the shot, s")
    ap.add_argument("--out", default=HERE)
    a = ap.parse_args()
    keep = {"kind": "keep_out", "side": "left"}
    for unum in (9, 1):
        write_set(os.path.join(a.out, "keeper-shots-%d" % unum),
                  shot_set(unum, (-14.0, 0.0), keep, a.speed, a.vz, a.shot_at, a.after, "keeper %d" % unum))
    write_set(os.path.join(a.out, "empty-goal"),
              shot_set(9, (-12.0, 8.0), {"kind": "goal", "side": "right"}, a.speed, a.vz, a.shot_at, a.after,
                       "empty goal"))
    write_set(os.path.join(a.out, "finishing"), finishing_set())
    write_set(os.path.join(a.out, "set-plays"), set_play_set())


if __name__ == "__main__":
    main()
