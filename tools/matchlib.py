"""Plays a game on a running simulation server and measures it: tools/match and its measures.

  tools/match [--host=IP] [--monitor-port=N] [--port=N]
              [--players=N | --unums=1,2,9] [--teamname=T] [--opponent=NAME] [--trace]
              [--types=TYPES] [--opponent-types=TYPES] [--agent-args=OPTIONS] [--opponent-args=OPTIONS]
              [--sync] [--stagger=S] [--kickoff=playon|left|right|auto] [--seconds=S] [--halves=1|2]
              [--interval=S] [--resume-after=S] [--drop-ball-time=S] [--scenario=FILE]
              [--settle=S] [--join-timeout=S] [--out=DIR] [--build-dir=DIR] [--no-build]

Watches the server's monitor port (default 127.0.0.1:3200) through build/sim-monitor. With
--players or --unums it starts the team (and with --opponent a second team of the same numbers)
through tools/play against the agent port (--host, --port, default 127.0.0.1:3100), waits until
every robot has joined, samples --settle seconds before kick-off, kicks off, plays --seconds of
game time, stops the players as `tools/play --stop` does and writes report.json, report.txt,
samples.csv and replay.html into --out (default match-out). report.txt is printed at the end.
Without --players or --unums it measures the robots already on the field. --types, --agent-args,
--sync and their opponent forms go to tools/play. With --halves=2 the game is the referee's: the
first half until its half-time, the second half's kick-off, then play until its game over.
A --scenario file places robots and the ball before the kick-off and at chosen game times, and
says what counts as success.
Exit status: 0 when the game was played and every player exited with 0, 1 when a player did not
or the server closed the monitor connection, 2 for a usage error, nothing on the monitor port, a
robot that never joined, or a team of the same name already on the field.
"""
import argparse
import bisect
import csv
import json
import math
import os
import queue
import signal
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HERE = os.path.dirname(os.path.abspath(__file__))

# Thresholds of the measures.
FALL_UPZ = 0.5            # torso up axis below this: lying
FALL_SECONDS = 0.5        # ... for longer than this: a fall
STAND_UPZ = 0.8           # up again: recovered
KICK_DISTANCE = 0.3       # the ball moved this far ...
KICK_SECONDS = 2.0        # ... within this time: a kick
BALL_STILL = 0.02         # ball steps below this (m per sample) count as still
BALL_JUMP = 4.0           # ball steps above this were placements, not motion
ROBOT_JUMP_SPEED = 2.0    # robot steps faster than this (m/s) were placements (beam, referee)
NEAR_DISTANCE = 0.5       # another robot this close (m, ground plane) ...
NEAR_BEFORE = 1.0         # ... this long before a fall began: it stood near the faller
NEAR_WINDOW = 0.3         # the sample nearest to that moment must lie within this much of it
MATCH_SECONDS = 0.03      # a trace line matches a sample within this much game time
DROP_BALL_SECONDS = 15.0  # the referee's RuleDropBallTime: a set play not taken by then is dropped
# Play modes --resume-after leaves alone.
KEEP_MODES = {"PlayOn", "BeforeKickOff", "Goal_Left", "Goal_Right", "GameOver"}
# auto: the server kicks off by itself (its AutomaticKickOff rule); nothing is sent.
KICKOFF = {"playon": "(playMode PlayOn)", "left": "(kickOff Left)", "right": "(kickOff Right)", "auto": None}
# The second half is kicked off by the side that did not kick off the first.
SECOND_KICKOFF = {"playon": "(playMode PlayOn)", "left": "(kickOff Right)", "right": "(kickOff Left)", "auto": None}
# Set plays, by play mode, with the side that takes them.
SET_PLAYS = {}
for _side, _suffix in (("L", ("Left", "left")), ("R", ("Right", "right"))):
    SET_PLAYS["KickOff_" + _suffix[0]] = ("kick_off", _side)
    SET_PLAYS["KickIn_" + _suffix[0]] = ("kick_in", _side)
    for _name in ("corner_kick", "goal_kick", "free_kick", "direct_free_kick"):
        SET_PLAYS["%s_%s" % (_name, _suffix[1])] = (_name, _side)


class MatchError(Exception):
    """A failure reported as 'match: ...' with exit status 2."""


def wrap(deg):
    return (deg + 180.0) % 360.0 - 180.0


def percentile(values, q):
    """Linear-interpolated percentile (q in 0..100) of a non-empty list."""
    v = sorted(values)
    if len(v) == 1:
        return v[0]
    pos = (len(v) - 1) * q / 100.0
    lo = int(math.floor(pos))
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (pos - lo)


def r3(x):
    return None if x is None else round(x, 3)


# ---------------------------------------------------------------- traces

def parse_beam(text):
    """(beam X Y ROT) -> (x, y, rot), or None."""
    if not text or not text.startswith("(beam"):
        return None
    try:
        x, y, rot = (float(v) for v in text.strip("()").split()[1:4])
    except ValueError:
        return None
    return x, y, rot


class Trace:
    """One robot's trace (one JSON object per agent cycle), indexed by game time."""

    def __init__(self, lines):
        self.lines = lines
        self.side = next((l.get("side") for l in lines if l.get("side") in ("L", "R")), None)
        play = [l for l in lines if isinstance(l.get("gt"), (int, float)) and l.get("gt", 0) > 0]
        self.play = sorted(play, key=lambda l: l["gt"])
        self.times = [l["gt"] for l in self.play]
        self.beam = None
        for l in lines:
            if l.get("gt", 0) > 0:
                break
            b = parse_beam(l.get("beam"))
            if b:
                self.beam = b

    @staticmethod
    def load(path):
        lines = []
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                for raw in f:
                    try:
                        obj = json.loads(raw)
                    except ValueError:
                        continue  # a line cut when the agent stopped
                    if isinstance(obj, dict):
                        lines.append(obj)
        except OSError:
            return None
        return Trace(lines)

    def at(self, gt):
        """The trace line nearest to game time gt (within MATCH_SECONDS), or None."""
        if not self.times or gt <= 0:
            return None
        i = bisect.bisect_left(self.times, gt)
        best = None
        for j in (i - 1, i):
            if 0 <= j < len(self.times) and abs(self.times[j] - gt) <= MATCH_SECONDS:
                if best is None or abs(self.times[j] - gt) < abs(self.times[best] - gt):
                    best = j
        return None if best is None else self.play[best]


def to_server(side, x, y, heading):
    """A pose in a team's own frame -> the server's (the left team's) frame."""
    if side == "R":
        return -x, -y, wrap(heading + 180.0)
    return x, y, wrap(heading)


def belief(trace, side, gt):
    """Believed (x, y, heading) in the server frame at game time gt, or None."""
    if trace is None:
        return None
    line = trace.at(gt)
    if line is None:
        return None
    try:
        return to_server(side, float(line["x"]), float(line["y"]), float(line["bd"]))
    except (KeyError, TypeError, ValueError):
        return None


# ---------------------------------------------------------------- measures

def robot_key(r):
    return "%s%d" % (r["side"], r["unum"])


def team_of(sample, side):
    return sample.get("tl" if side == "L" else "tr") or ("left" if side == "L" else "right")


def add_clock(samples, kickoff):
    """Gives each sample a 'time': game time from the kick-off on, and before it the wall time
    counted back from the kick-off, so the stretch before kick-off (clock standing) is negative."""
    if kickoff is None or kickoff >= len(samples):
        kickoff = len(samples)
        ref_wall = samples[-1]["wall"] if samples else 0
        ref_t = samples[-1]["t"] if samples else 0
    else:
        ref_wall = samples[kickoff]["wall"]
        ref_t = samples[kickoff]["t"]
    for i, s in enumerate(samples):
        s["time"] = s["t"] if i >= kickoff else ref_t - (ref_wall - s["wall"])
    # Before kick-off the times rise strictly (by 2 ms at least), so each names one sample.
    for i in range(min(kickoff, len(samples)) - 1, -1, -1):
        if i + 1 < len(samples):
            samples[i]["time"] = min(samples[i]["time"], samples[i + 1]["time"] - 0.002)
    return kickoff


def measure(samples, kickoff, traces=None, interval=0.2, drop_ball=DROP_BALL_SECONDS, resumed_at=(),
            scenario=None):
    """Every figure of a game. samples: dicts as sim-monitor prints them, with 'time' (add_clock);
    kickoff: index of the first sample after the kick-off; traces: {robot key: Trace}; interval:
    the sampling grid (game seconds); drop_ball: the referee's drop-ball time; resumed_at: game
    times at which the tool ended a set play itself; scenario: what counts as success, or None."""
    traces = traces or {}
    play = samples[kickoff:]
    robots = {}
    for s in samples:
        for r in s["robots"]:
            k = robot_key(r)
            if k not in robots:
                robots[k] = {"key": k, "side": r["side"], "unum": r["unum"], "team": team_of(s, r["side"])}
            elif robots[k]["team"] in ("left", "right"):
                robots[k]["team"] = team_of(s, r["side"])
    report_robots = []
    times = [s["time"] for s in samples]
    for k in sorted(robots, key=lambda k: (k[0] != "L", int(k[1:]))):
        info = robots[k]
        track_play = [(s, r) for s in play for r in s["robots"] if robot_key(r) == k]
        entry = dict(info)
        entry["start"] = measure_start(samples[:kickoff], k, traces.get(k))
        entry["walked"] = r3(walked(track_play))
        entry["falls"] = falls(track_play)
        for f in entry["falls"]:
            f.update(near_before(samples, times, k, f["at"]))
        entry["time_lying"] = r3(sum(f["lying"] for f in entry["falls"]))
        entry["closest_ball"] = closest_ball(track_play)
        entry["localisation"] = localisation(track_play, traces.get(k), info["side"])
        entry["traced"] = k in traces
        report_robots.append(entry)
    ball = measure_ball(play)
    goals = measure_goals(samples, kickoff, ball["kicks"], robots)
    last = samples[-1] if samples else {"sl": 0, "sr": 0, "tl": "", "tr": ""}
    first = play[0] if play else None
    run = {
        "samples": len(samples),
        "samples_in_play": len(play),
        "game_seconds": r3(play[-1]["t"] - first["t"]) if play else 0,
        "wall_seconds": r3(play[-1]["wall"] - first["wall"]) if play else 0,
    }
    run["game_per_wall"] = r3(run["game_seconds"] / run["wall_seconds"]) if run["wall_seconds"] else None
    run["grid"] = grid_coverage(play, interval)
    set_plays = measure_set_plays(play, drop_ball, resumed_at)
    return {
        "teams": {"left": last.get("tl", ""), "right": last.get("tr", "")},
        "score": {"left": last.get("sl", 0), "right": last.get("sr", 0)},
        "run": run,
        "robots": report_robots,
        "ball": ball,
        "goals": goals,
        "set_plays": set_plays,
        "scenario": measure_scenario(scenario, play, goals, set_plays) if scenario else None,
    }


def grid_coverage(play, interval):
    """How many points of the sampling grid (every interval game seconds from the kick-off to the
    last sample) have a sample within half an interval."""
    if not play or not interval > 0:
        return {"interval": interval, "expected": 0, "got": 0}
    t0 = play[0]["t"]
    expected = int(math.floor((play[-1]["t"] - t0) / interval + 1e-6)) + 1
    got = set()
    for s in play:
        k = int(math.floor((s["t"] - t0) / interval + 0.5))
        if 0 <= k < expected and abs(s["t"] - (t0 + k * interval)) <= interval / 2 + 1e-6:
            got.add(k)
    return {"interval": interval, "expected": expected, "got": len(got)}


def measure_set_plays(play, drop_ball, resumed_at=()):
    """Every set play after the kick-off (kick-offs, kick-ins, corners, goal kicks, free kicks):
    who takes it, when, how long it lasted and how it ended: "taken" (play went on before the
    referee's drop-ball time), "drop_ball" (the referee put the ball into play), "resumed" (the
    tool ended it, --resume-after), or "cut" (the half or the game ended, or the game stopped)."""
    out = []
    cur = None
    for s in play:
        pm = s["pm"]
        if cur is not None and pm == cur["mode"]:
            continue
        if cur is not None:
            cur["duration"] = r3(s["t"] - cur["at"])
            if any(cur["at"] <= t <= s["t"] + 0.05 for t in resumed_at):
                cur["ended"] = "resumed"
            elif pm in ("BeforeKickOff", "GameOver"):
                cur["ended"] = "cut"
            elif s["t"] - cur["at"] >= drop_ball - 0.3 and pm == "PlayOn":
                cur["ended"] = "drop_ball"
            else:
                cur["ended"] = "taken"
            cur["next"] = pm
            out.append(cur)
            cur = None
        if pm in SET_PLAYS:
            kind, side = SET_PLAYS[pm]
            cur = {"mode": pm, "kind": kind, "side": side, "team": team_of(s, side), "at": r3(s["t"])}
    if cur is not None:
        cur.update({"duration": r3(play[-1]["t"] - cur["at"]), "ended": "cut", "next": None})
        out.append(cur)
    return out


def measure_scenario(scenario, play, goals, set_plays):
    """Whether the scenario's success came about: {"kind", "success", "at"} with the game time of
    the success (or of the failure) or None. Times count from the kick-off."""
    want = scenario.get("success") or {}
    kind = want.get("kind")
    t0 = play[0]["t"] if play else 0.0
    within = float(want.get("within", 1e9))
    side = {"left": "L", "right": "R"}.get(want.get("side"), want.get("side"))
    out = {"kind": kind, "side": want.get("side"), "within": within, "success": False, "at": None}
    if kind == "goal":
        hit = [g for g in goals if g["side"] == side and g["at"] - t0 <= within + 1e-6]
        if hit:
            out.update(success=True, at=r3(hit[0]["at"] - t0))
    elif kind == "keep_out":
        # The ball stays out of side's own goal: no goal for the other side within the time.
        conceded = [g for g in goals if g["side"] != side and g["at"] - t0 <= within + 1e-6]
        played = bool(play) and play[-1]["t"] - t0 >= within - 0.3
        out.update(success=not conceded and played, at=r3(conceded[0]["at"] - t0) if conceded else None)
    elif kind == "set_play_taken":
        mode = want.get("mode")
        for sp in set_plays:
            if (mode and sp["mode"] != mode) or (side and sp["side"] != side):
                continue
            if sp["at"] - t0 > within:
                break
            ok = sp["ended"] == "taken" and sp["at"] + sp["duration"] - t0 <= within + 1e-6
            out.update(success=ok, at=r3(sp["at"] + sp["duration"] - t0), mode=sp["mode"])
            break
    return out


def measure_start(before, key, trace):
    """Where the robot stood at the last sample before kick-off, against its beam target."""
    last = None
    for s in before:
        for r in s["robots"]:
            if robot_key(r) == key:
                last = r
    if last is None:
        return None
    out = {"x": r3(last["x"]), "y": r3(last["y"]), "heading": round(last["heading"], 1),
           "target": None, "distance": None, "heading_off": None}
    if trace is not None and trace.beam is not None:
        tx, ty, th = to_server(last["side"], *trace.beam)
        out["target"] = {"x": r3(tx), "y": r3(ty), "heading": round(th, 1)}
        out["distance"] = r3(math.hypot(last["x"] - tx, last["y"] - ty))
        out["heading_off"] = round(wrap(last["heading"] - th), 1)
    return out


def walked(track):
    total = 0.0
    for (s0, r0), (s1, r1) in zip(track, track[1:]):
        d = math.hypot(r1["x"] - r0["x"], r1["y"] - r0["y"])
        dt = max(s1["time"] - s0["time"], 0.0)
        if d <= max(0.3, ROBOT_JUMP_SPEED * dt):
            total += d
    return total


def falls(track):
    """Stretches with the up axis below FALL_UPZ for longer than FALL_SECONDS, each with the time
    the robot was up again (up axis above STAND_UPZ) or None."""
    out = []
    i = 0
    n = len(track)
    while i < n:
        if track[i][1]["upz"] >= FALL_UPZ:
            i += 1
            continue
        start = track[i][0]["time"]
        j = i
        while j + 1 < n and track[j + 1][1]["upz"] < FALL_UPZ:
            j += 1
        below_until = track[j + 1][0]["time"] if j + 1 < n else track[j][0]["time"]
        k = j + 1
        while k < n and track[k][1]["upz"] < STAND_UPZ:
            k += 1
        if below_until - start > FALL_SECONDS:
            up = track[k][0]["time"] if k < n else None
            end = up if up is not None else track[-1][0]["time"]
            out.append({"at": r3(start), "recovered": r3(up), "lying": r3(end - start)})
            i = k
        else:
            i = j + 1
    return out


def near_before(samples, times, key, at):
    """Who stood near robot key NEAR_BEFORE s before its fall began at time at: from the sample
    nearest to that moment (within NEAR_WINDOW and before the fall), the ground distance of its
    torso to the nearest other torso of its team ("mate_dist") and of the other team ("opp_dist"),
    and whether that is NEAR_DISTANCE or less ("mate_near", "opp_near"; false with no such robot on
    the field). All None without such a sample or without the robot in it. times: each sample's
    "time", in order."""
    out = {"mate_near": None, "mate_dist": None, "opp_near": None, "opp_dist": None}
    target = at - NEAR_BEFORE
    i = bisect.bisect_left(times, target)
    best = None
    for j in (i - 1, i):
        if 0 <= j < len(times) and abs(times[j] - target) <= NEAR_WINDOW + 1e-9 and times[j] < at:
            if best is None or abs(times[j] - target) < abs(times[best] - target):
                best = j
    if best is None:
        return out
    robots = samples[best]["robots"]
    me = next((r for r in robots if robot_key(r) == key), None)
    if me is None:
        return out
    for name, same in (("mate", True), ("opp", False)):
        dists = [math.hypot(r["x"] - me["x"], r["y"] - me["y"]) for r in robots
                 if robot_key(r) != key and (r["side"] == me["side"]) == same]
        dist = min(dists) if dists else None
        out[name + "_near"] = dist is not None and dist <= NEAR_DISTANCE + 1e-9
        out[name + "_dist"] = r3(dist)
    return out


def closest_ball(track):
    best = None
    for s, r in track:
        if s.get("ball") is None:
            continue
        d = math.hypot(r["x"] - s["ball"][0], r["y"] - s["ball"][1])
        if best is None or d < best["distance"]:
            best = {"distance": d, "at": s["time"]}
    if best:
        best = {"distance": r3(best["distance"]), "at": r3(best["at"])}
    return best


def localisation(track, trace, side):
    """Position and heading error of the believed pose against the truth, while standing."""
    if trace is None:
        return None
    pos, head = [], []
    for s, r in track:
        if r["upz"] < STAND_UPZ:
            continue
        line = trace.at(s["t"])
        if line is None or line.get("fall", "FALL_NONE") != "FALL_NONE":
            continue
        b = belief(trace, side, s["t"])
        if b is None:
            continue
        pos.append(math.hypot(b[0] - r["x"], b[1] - r["y"]))
        head.append(abs(wrap(b[2] - r["heading"])))
    if not pos:
        return {"samples": 0}
    return {"samples": len(pos),
            "position_median": r3(statistics.median(pos)), "position_p90": r3(percentile(pos, 90)),
            "heading_median": round(statistics.median(head), 1), "heading_p90": round(percentile(head, 90), 1)}


def nearest_robot(s):
    if s.get("ball") is None:
        return None, None
    best, dist = None, None
    for r in s["robots"]:
        d = math.hypot(r["x"] - s["ball"][0], r["y"] - s["ball"][1])
        if dist is None or d < dist:
            best, dist = r, d
    if best is None:
        return None, None
    return "%s %d" % (team_of(s, best["side"]), best["unum"]), dist


def measure_ball(play):
    pts = [(s, s["ball"]) for s in play if s.get("ball") is not None]
    path = 0.0
    for (s0, b0), (s1, b1) in zip(pts, pts[1:]):
        d = math.hypot(b1[0] - b0[0], b1[1] - b0[1])
        if d <= BALL_JUMP:
            path += d
    net = math.hypot(pts[-1][1][0] - pts[0][1][0], pts[-1][1][1] - pts[0][1][1]) if pts else 0.0
    kicks = []
    i = 0
    n = len(pts)
    while i < n - 1:
        s0, b0 = pts[i]
        j = i + 1
        kicked = None
        while j < n and pts[j][0]["time"] - s0["time"] <= KICK_SECONDS:
            prev = pts[j - 1][1]
            if math.hypot(pts[j][1][0] - prev[0], pts[j][1][1] - prev[1]) > BALL_JUMP:
                break  # placed, not kicked
            if math.hypot(pts[j][1][0] - b0[0], pts[j][1][1] - b0[1]) > KICK_DISTANCE:
                kicked = j
                break
            j += 1
        if kicked is None:
            i += 1
            continue
        # The kick began at the last still sample before the ball moved.
        k = i
        for m in range(i, kicked):
            b, c = pts[m][1], pts[m + 1][1]
            if math.hypot(c[0] - b[0], c[1] - b[1]) > BALL_STILL:
                k = m
                break
        who, dist = nearest_robot(pts[k][0])
        # Follow the ball until it is still again (or placed).
        e = kicked
        while e + 1 < n:
            b, c = pts[e][1], pts[e + 1][1]
            step = math.hypot(c[0] - b[0], c[1] - b[1])
            if step <= BALL_STILL or step > BALL_JUMP:
                break
            e += 1
        kicks.append({"at": r3(pts[k][0]["time"]), "from": [r3(pts[k][1][0]), r3(pts[k][1][1])],
                      "to": [r3(pts[e][1][0]), r3(pts[e][1][1])],
                      "distance": r3(math.hypot(pts[e][1][0] - pts[k][1][0], pts[e][1][1] - pts[k][1][1])),
                      "closest": who, "closest_distance": r3(dist)})
        i = e + 1 if e > i else i + 1
    return {"path": r3(path), "net": r3(net),
            "start": [r3(pts[0][1][0]), r3(pts[0][1][1])] if pts else None,
            "end": [r3(pts[-1][1][0]), r3(pts[-1][1][1])] if pts else None,
            "kicks": kicks}


def measure_goals(samples, kickoff, kicks, robots):
    goals = []
    prev = samples[kickoff - 1] if 0 < kickoff <= len(samples) else None
    for s in samples[kickoff:]:
        if prev is not None and (s["sl"] > prev["sl"] or s["sr"] > prev["sr"]):
            side = "L" if s["sl"] > prev["sl"] else "R"
            last = [k for k in kicks if k["at"] is not None and k["at"] <= s["time"]]
            goals.append({"at": r3(s["time"]), "side": side, "team": team_of(s, side),
                          "score": [s["sl"], s["sr"]],
                          "last_kick": last[-1]["closest"] if last else None})
        prev = s
    return goals


# ---------------------------------------------------------------- outputs

def text_report(rep, meta):
    out = []
    t = rep["teams"]
    sc = rep["score"]
    run = rep["run"]
    out.append("Game: %s (left) %d : %d %s (right)" % (t["left"] or "-", sc["left"], sc["right"], t["right"] or "-"))
    rate = "" if run["game_per_wall"] is None else ", %.2f game s per wall s" % run["game_per_wall"]
    out.append("Played %.1f s of game time in %.1f s%s; %d samples every %.2f s"
               % (run["game_seconds"], run["wall_seconds"], rate, run["samples"], meta.get("interval", 0.2)))
    grid = run.get("grid")
    if grid:
        out.append("Samples on the %.2f s grid after the kick-off: %d of %d" % (grid["interval"], grid["got"],
                                                                                grid["expected"]))
    for name, how in sorted((meta.get("played_with") or {}).items()):
        out.append("Team %s played with agent options: %s; robot types: %s"
                   % (name, " ".join(how["agent_options"]) or "none", how["robot_types"] or "-"))
    if rep["goals"]:
        for g in rep["goals"]:
            out.append("Goal at %.1f s for %s (%d:%d)%s" % (g["at"], g["team"], g["score"][0], g["score"][1],
                                                          ", last kick near %s" % g["last_kick"] if g["last_kick"] else ""))
    else:
        out.append("No goal")
    sc_ = rep.get("scenario")
    if sc_:
        out.append("Scenario %s (%s%s within %g s): %s%s" % (
            (meta.get("scenario") or {}).get("name") or "", sc_["kind"], " " + sc_["side"] if sc_.get("side") else "",
            sc_["within"], "success" if sc_["success"] else "no success",
            " at %.1f s" % sc_["at"] if sc_.get("at") is not None else ""))
    sps = rep.get("set_plays") or []
    if sps:
        by = {}
        for sp in sps:
            by.setdefault(sp["team"], []).append(sp["ended"])
        out.append("Set plays: " + "; ".join("%s %d (%s)" % (team, len(e), ", ".join(
            "%d %s" % (e.count(k), k.replace("_", " ")) for k in ("taken", "drop_ball", "resumed", "cut") if e.count(k)))
            for team, e in sorted(by.items())))
    b = rep["ball"]
    out.append("Ball: path %.1f m, net %.1f m, %d kick%s" % (b["path"] or 0, b["net"] or 0, len(b["kicks"]),
                                                         "" if len(b["kicks"]) == 1 else "s"))
    for k in b["kicks"]:
        out.append("  kick at %6.1f s: %.1f m from (%.1f, %.1f), closest %s (%.2f m)"
                   % (k["at"], k["distance"], k["from"][0], k["from"][1], k["closest"] or "-", k["closest_distance"] or 0))
    out.append("")
    out.append("%-14s %-16s %8s %6s %8s %-18s %s" % ("robot", "start off target", "walked", "falls", "lying",
                                                     "closest to ball", "localisation median/p90"))
    for r in rep["robots"]:
        st = r["start"]
        if st is None:
            start = "not before k.o."
        elif st["distance"] is None:
            start = "at (%.1f, %.1f)" % (st["x"], st["y"])
        else:
            start = "%.2f m %5.1f deg" % (st["distance"], st["heading_off"])
        cb = r["closest_ball"]
        closest = "-" if cb is None else "%.2f m at %.1f s" % (cb["distance"], cb["at"])
        loc = r["localisation"]
        if loc is None:
            locs = "no trace"
        elif not loc["samples"]:
            locs = "no matching trace lines"
        else:
            locs = "%.2f/%.2f m, %.0f/%.0f deg" % (loc["position_median"], loc["position_p90"],
                                                  loc["heading_median"], loc["heading_p90"])
        name = "%s %d %s" % (r["team"], r["unum"], r["side"])
        out.append("%-14s %-16s %6.1f m %6d %6.1f s %-18s %s" % (name, start, r["walked"] or 0, len(r["falls"]),
                                                              r["time_lying"] or 0, closest, locs))
    falls_lines = []
    for r in rep["robots"]:
        for f in r["falls"]:
            near = ""
            if f.get("mate_near") is not None:
                near = "; %g s before: nearest teammate %s, opponent %s" % (NEAR_BEFORE, *(
                    "-" if f[k] is None else "%.2f m" % f[k] for k in ("mate_dist", "opp_dist")))
            falls_lines.append("  %s %d fell at %.1f s, %s%s" % (r["team"], r["unum"], f["at"],
                               "up at %.1f s" % f["recovered"] if f["recovered"] is not None else "still down at the end",
                               near))
    if falls_lines:
        out.append("Falls:")
        out.extend(falls_lines)
        out.extend(near_lines(rep["robots"]))
    players = meta.get("players") or []
    failed = [l for l in players if not l.endswith("exited with status 0")]
    if players and not failed:
        out.append("Players: all %d exited with status 0" % len(players))
    elif failed:
        out.append("Players:")
        out.extend("  " + l for l in failed)
    return "\n".join(out) + "\n"


def near_lines(robots):
    """Per team, how many of its falls began with a teammate, and with an opponent, near."""
    lines = []
    teams = []
    for r in robots:
        if r["falls"] and r["team"] not in teams:
            teams.append(r["team"])
    for team in teams:
        fl = [f for r in robots if r["team"] == team for f in r["falls"]]
        line = "Falls of %s with a teammate within %g m %g s before: %d of %d; with an opponent: %d of %d" % (
            team, NEAR_DISTANCE, NEAR_BEFORE,
            sum(1 for f in fl if f.get("mate_near")), sum(1 for f in fl if f.get("mate_near") is not None),
            sum(1 for f in fl if f.get("opp_near")), sum(1 for f in fl if f.get("opp_near") is not None))
        unknown = sum(1 for f in fl if f.get("mate_near") is None)
        lines.append(line + ("" if not unknown else " (%d with no sample %g s before)" % (unknown, NEAR_BEFORE)))
    return lines


CSV_FIELDS = ["time", "wall", "t", "pm", "sl", "sr", "bx", "by", "bz", "side", "unum", "team",
              "x", "y", "z", "heading", "upz", "belief_x", "belief_y", "belief_heading"]


def write_csv(path, samples, traces):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(CSV_FIELDS)
        for s in samples:
            b = s.get("ball") or [None, None, None]
            head = [r3(s["time"]), s["wall"], s["t"], s["pm"], s["sl"], s["sr"], b[0], b[1], b[2]]
            if not s["robots"]:
                w.writerow(head + [""] * (len(CSV_FIELDS) - len(head)))
            for r in s["robots"]:
                bel = belief(traces.get(robot_key(r)), r["side"], s["t"])
                w.writerow(head + [r["side"], r["unum"], team_of(s, r["side"]), r["x"], r["y"], r["z"],
                                   r["heading"], r["upz"]] + (list(r3(v) for v in bel) if bel else ["", "", ""]))


def replay_data(samples, traces, rep):
    robots = [{"key": r["key"], "side": r["side"], "unum": r["unum"], "team": r["team"]} for r in rep["robots"]]
    out = []
    for s in samples:
        rs = {}
        for r in s["robots"]:
            entry = [r3(r["x"]), r3(r["y"]), round(r["heading"], 1), r3(r["upz"])]
            bel = belief(traces.get(robot_key(r)), r["side"], s["t"])
            if bel:
                entry += [r3(bel[0]), r3(bel[1]), round(bel[2], 1)]
            rs[robot_key(r)] = entry
        out.append({"time": r3(s["time"]), "t": s["t"], "pm": s["pm"], "sl": s["sl"], "sr": s["sr"],
                    "ball": s.get("ball"), "r": rs})
    return {"teams": rep["teams"], "robots": robots, "samples": out,
            "field": {"length": 30, "width": 20, "goalWidth": 2.1, "goalDepth": 0.6, "circle": 2.0}}


def write_replay(path, data):
    with open(os.path.join(HERE, "replay.html"), encoding="utf-8") as f:
        page = f.read()
    blob = json.dumps(data, separators=(",", ":")).replace("</", "<\\/")
    with open(path, "w", encoding="utf-8") as f:
        f.write(page.replace("/*REPLAY_DATA*/null", blob, 1))


def write_outputs(out, samples, kickoff, traces, meta, resumed_at=()):
    kickoff = add_clock(samples, kickoff)
    rep = measure(samples, kickoff, traces, interval=meta.get("interval", 0.2),
                  drop_ball=meta.get("drop_ball_time", DROP_BALL_SECONDS), resumed_at=resumed_at,
                  scenario=meta.get("scenario"))
    rep["settings"] = meta
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "report.json"), "w") as f:
        json.dump(rep, f, indent=1)
        f.write("\n")
    text = text_report(rep, meta)
    with open(os.path.join(out, "report.txt"), "w") as f:
        f.write(text)
    write_csv(os.path.join(out, "samples.csv"), samples, traces)
    write_replay(os.path.join(out, "replay.html"), replay_data(samples, traces, rep))
    return rep, text


def load_traces(folder, samples):
    """Each robot's trace DIR/<team>-<unum>.trace, when it exists."""
    traces = {}
    seen = {}
    for s in samples:
        for r in s["robots"]:
            seen[robot_key(r)] = (team_of(s, r["side"]), r["unum"])
    for key, (team, unum) in seen.items():
        path = os.path.join(folder, "%s-%d.trace" % (team, unum))
        if os.path.exists(path):
            tr = Trace.load(path)
            if tr is not None:
                traces[key] = tr
    return traces


# ---------------------------------------------------------------- running a game

class Monitor:
    """build/sim-monitor as a child: samples arrive on a queue; commands go to its input."""

    def __init__(self, binary, host, port, interval):
        self.proc = subprocess.Popen([binary, "--host=" + host, "--port=%d" % port, "--interval=%g" % interval],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.samples = queue.Queue()
        self.errors = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                s = json.loads(line)
            except ValueError:
                continue
            # A robot that has connected but not yet been given its number and side is left out.
            s["robots"] = [r for r in s.get("robots", []) if r.get("side") in ("L", "R") and r.get("unum", 0) > 0]
            self.samples.put(s)
        self.samples.put(None)

    def _read_errors(self):
        for line in self.proc.stderr:
            self.errors.append(line.strip())

    def send(self, command):
        try:
            self.proc.stdin.write(command + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def next(self, timeout):
        """The next sample; None when the monitor ended; raises queue.Empty on timeout."""
        return self.samples.get(timeout=timeout)

    def close(self):
        try:
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        try:
            return self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.terminate()
            return self.proc.wait()

    def error_text(self):
        time.sleep(0.05)
        return "; ".join(e.replace("sim-monitor: ", "") for e in self.errors if e)


def die(message):
    raise MatchError(message)


def load_scenario(path):
    """A scenario file (JSON): placements before the kick-off and at game times, and the success.

      {"placements": [{"at": "before" | SECONDS,
                       "ball": {"pos": [X, Y], "vel": [VX, VY, VZ]},
                       "robots": [{"team": "left"|"right", "unum": N, "pos": [X, Y], "heading": DEG}],
                       "play_mode": "PlayOn"}, ...],
       "success": {"kind": "goal"|"keep_out"|"set_play_taken", "side": "left"|"right",
                   "within": SECONDS, "mode": "KickIn_Left"}}

    Positions are in the server's frame (the left team's); headings in degrees from +x."""
    try:
        with open(path) as f:
            sc = json.load(f)
    except (OSError, ValueError) as e:
        die("cannot read the scenario %s: %s" % (path, e))
    return check_scenario(sc, path)


def check_scenario(sc, where="the scenario"):
    def bad(what):
        die("%s: %s" % (where, what))

    def numbers(v, n, what, lo=-1e6, hi=1e6):
        if not isinstance(v, list) or len(v) != n or not all(isinstance(x, (int, float)) and not isinstance(x, bool)
                                                             and lo <= x <= hi for x in v):
            bad("%s must be %d numbers from %g to %g" % (what, n, lo, hi))
        return [float(x) for x in v]

    if not isinstance(sc, dict):
        bad("not a JSON object")
    unknown = set(sc) - {"name", "placements", "success"}
    if unknown:
        bad("unknown key(s) %s" % ", ".join(sorted(unknown)))
    out = {"name": str(sc.get("name", "")), "placements": [], "success": None}
    for p in sc.get("placements", []):
        if not isinstance(p, dict) or set(p) - {"at", "ball", "robots", "play_mode"}:
            bad("a placement holds at, ball, robots and play_mode")
        at = p.get("at", "before")
        if at != "before" and not (isinstance(at, (int, float)) and not isinstance(at, bool) and 0 <= at <= 1e5):
            bad("a placement's at must be \"before\" or game seconds after the kick-off")
        q = {"at": at if at == "before" else float(at), "ball": None, "robots": [], "play_mode": None}
        if "ball" in p:
            ball = p["ball"]
            if not isinstance(ball, dict):
                bad("ball must be an object with pos and vel")
            q["ball"] = {"pos": numbers(ball.get("pos"), 2, "ball pos", -20, 20),
                         "vel": numbers(ball.get("vel", [0, 0, 0]), 3, "ball vel", -50, 50)}
        for r in p.get("robots", []):
            if not isinstance(r, dict) or r.get("team") not in ("left", "right") or \
                    not isinstance(r.get("unum"), int) or not 1 <= r["unum"] <= 11:
                bad("a robot needs team left or right and unum 1 to 11")
            q["robots"].append({"team": r["team"], "unum": r["unum"], "pos": numbers(r.get("pos"), 2, "robot pos", -20, 20),
                                "heading": numbers([r.get("heading", 0)], 1, "heading", -360, 360)[0]})
        if p.get("play_mode") is not None:
            if not isinstance(p["play_mode"], str) or not p["play_mode"].replace("_", "").isalpha():
                bad("play_mode must be a play mode name such as PlayOn")
            q["play_mode"] = p["play_mode"]
        out["placements"].append(q)
    succ = sc.get("success")
    if succ is not None:
        if not isinstance(succ, dict) or succ.get("kind") not in ("goal", "keep_out", "set_play_taken"):
            bad("success.kind must be goal, keep_out or set_play_taken")
        if succ.get("side") not in ("left", "right", None) or (succ["kind"] != "set_play_taken" and not succ.get("side")):
            bad("success.side must be left or right")
        within = succ.get("within", 1e9)
        if not isinstance(within, (int, float)) or not within > 0:
            bad("success.within must be seconds above 0")
        if succ.get("mode") is not None and succ["mode"] not in SET_PLAYS:
            bad("success.mode must be a set play mode such as KickIn_Left")
        out["success"] = {"kind": succ["kind"], "side": succ.get("side"), "within": float(within),
                          "mode": succ.get("mode")}
    return out


# Torso height of a robot put on its feet by the trainer, by robot type: 0.35 m for the standard
# legs, higher by the longer thigh and shank of types 1 and 3 (naorobottypes.rb).
STAND_Z = {0: 0.35, 1: 0.38664, 2: 0.35, 3: 0.405737, 4: 0.35}


def placement_commands(placement, robots_now):
    """The trainer commands of one placement. robots_now: the latest sample's robots (for types)."""
    cmds = []
    types = {(r["side"], r["unum"]): r.get("type", 0) for r in robots_now}
    for r in placement["robots"]:
        side = "L" if r["team"] == "left" else "R"
        z = STAND_Z.get(types.get((side, r["unum"]), 0), 0.35)
        # The trainer's angle turns the robot to face angle + 90 degrees.
        cmds.append("(agent (unum %d) (team %s) (move %g %g %g %g))" % (
            r["unum"], "Left" if side == "L" else "Right", r["pos"][0], r["pos"][1], z, wrap(r["heading"] - 90)))
    if placement["ball"]:
        b = placement["ball"]
        cmds.append("(ball (pos %g %g 0.042) (vel %g %g %g))" % (b["pos"][0], b["pos"][1], *b["vel"]))
    if placement["play_mode"]:
        cmds.append("(playMode %s)" % placement["play_mode"])
    return cmds


def parse_args(argv):
    ap = argparse.ArgumentParser(prog="match", usage=argparse.SUPPRESS, description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--monitor-port", type=int, default=3200)
    ap.add_argument("--port", type=int, default=None, help="agent port for the players (default 3100)")
    ap.add_argument("--players", type=int)
    ap.add_argument("--unums")
    ap.add_argument("--teamname", default="PELK2013")
    ap.add_argument("--opponent")
    ap.add_argument("--trace", action="store_true")
    ap.add_argument("--types")
    ap.add_argument("--opponent-types")
    ap.add_argument("--agent-args", default="")
    ap.add_argument("--opponent-args", default="")
    ap.add_argument("--sync", action="store_true")
    ap.add_argument("--stagger", type=float)
    ap.add_argument("--kickoff", default="playon", choices=sorted(KICKOFF))
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--halves", type=int, default=1, choices=(1, 2))
    ap.add_argument("--interval", type=float, default=0.2)
    ap.add_argument("--resume-after", type=float, default=None)
    ap.add_argument("--drop-ball-time", type=float, default=DROP_BALL_SECONDS)
    ap.add_argument("--scenario")
    ap.add_argument("--settle", type=float, default=3.0)
    ap.add_argument("--join-timeout", type=float, default=30.0)
    ap.add_argument("--out", default="match-out")
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    ap.add_argument("--no-build", action="store_true")

    class Usage(Exception):
        pass

    def error(message):
        raise Usage(message)
    ap.error = error
    try:
        a = ap.parse_args(argv)
    except Usage as e:
        die(str(e))
    if a.players is not None and a.unums is not None:
        die("give either --players or --unums, not both")
    if a.players is not None and not 1 <= a.players <= 11:
        die("--players must be a number from 1 to 11")
    if a.opponent is not None and a.players is None and a.unums is None:
        die("--opponent needs --players or --unums")
    if a.opponent is not None and a.opponent == a.teamname:
        die("--opponent must differ from the team name")
    for name, v in (("--seconds", a.seconds), ("--interval", a.interval), ("--join-timeout", a.join_timeout),
                    ("--drop-ball-time", a.drop_ball_time)):
        if not v > 0:
            die("%s must be above 0" % name)
    if a.settle < 0 or (a.resume_after is not None and a.resume_after < 0):
        die("--settle and --resume-after must not be negative")
    if a.stagger is not None and a.stagger < 0:
        die("--stagger must not be negative")
    for p in (a.monitor_port, a.port):
        if p is not None and not 1 <= p <= 65535:
            die("ports must be numbers from 1 to 65535")
    starts = a.players is not None or a.unums is not None
    for name, v in (("--types", a.types), ("--agent-args", a.agent_args), ("--sync", a.sync)):
        if v and not starts:
            die("%s needs --players or --unums" % name)
    for name, v in (("--opponent-types", a.opponent_types), ("--opponent-args", a.opponent_args)):
        if v and not a.opponent:
            die("%s needs --opponent" % name)
    a.unum_list = []
    if a.unums is not None:
        try:
            a.unum_list = [int(u) for u in a.unums.split(",")]
        except ValueError:
            die("--unums needs a list of numbers such as 1,2,9")
    elif a.players is not None:
        a.unum_list = list(range(1, a.players + 1))
    a.scenario_data = load_scenario(a.scenario) if a.scenario else None
    return a


def find_monitor(build_dir):
    binary = os.path.join(build_dir, "sim-monitor")
    if not os.access(binary, os.X_OK) and os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "--build", build_dir, "--target", "sim-monitor"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.access(binary, os.X_OK):
        die("no sim-monitor in %s (build it: cmake --build %s --target sim-monitor)" % (build_dir, build_dir))
    return binary


class Team:
    """tools/play running the team(s) in the background."""

    def __init__(self, a, logs):
        self.logs = logs
        cmd = [os.path.join(HERE, "play"), "--host=" + a.host, "--port=%d" % (a.port or 3100),
               "--teamname=" + a.teamname, "--logs=" + logs, "--build-dir=" + a.build_dir]
        cmd.append("--unums=" + ",".join(str(u) for u in a.unum_list))
        if a.opponent:
            cmd.append("--opponent=" + a.opponent)
        if a.trace:
            cmd.append("--trace")
        if a.sync:
            cmd.append("--sync")
        for option, value in (("--types", a.types), ("--opponent-types", a.opponent_types),
                              ("--agent-args", a.agent_args), ("--opponent-args", a.opponent_args)):
            if value:
                cmd.append("%s=%s" % (option, value))
        if a.stagger is not None:
            cmd.append("--stagger=%g" % a.stagger)
        if a.no_build:
            cmd.append("--no-build")
        os.makedirs(logs, exist_ok=True)
        self.out = open(os.path.join(logs, "play.out"), "w")
        self.proc = subprocess.Popen(cmd, stdout=self.out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     start_new_session=True)

    def running(self):
        return self.proc.poll() is None

    def last_line(self):
        self.out.flush()
        with open(os.path.join(self.logs, "play.out")) as f:
            lines = [l.strip() for l in f if l.strip()]
        return lines[-1] if lines else "no output"

    def stop(self):
        """Stops the players as tools/play --stop does; returns the launcher's status lines."""
        if self.running():
            subprocess.run([os.path.join(HERE, "play"), "--stop", "--logs=" + self.logs],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.proc.wait(timeout=40)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait()
        self.out.close()
        with open(os.path.join(self.logs, "play.out")) as f:
            text = f.read()
        lines = text.splitlines()
        return self.proc.returncode, [l for l in lines if "exited with status" in l], text

    @staticmethod
    def played_with(text):
        """The launcher's exit report per team: {team: {"agent_options": [...], "robot_types": "..."}}."""
        out = {}
        for l in text.splitlines():
            if l.startswith("play: team ") and " played with agent options: " in l:
                team, rest = l[len("play: team "):].split(" played with agent options: ", 1)
                opts, _, types = rest.partition("; robot types: ")
                out[team] = {"agent_options": [] if opts == "none" else opts.split(), "robot_types": types}
        return out


def run(a):
    monitor_bin = find_monitor(a.build_dir)
    out = a.out
    logs = os.path.join(out, "logs")
    mon = Monitor(monitor_bin, a.host, a.monitor_port, a.interval)
    team = None
    samples = []
    kickoff = None
    meta = {"host": a.host, "monitor_port": a.monitor_port, "seconds": a.seconds, "halves": a.halves,
            "interval": a.interval, "kickoff": a.kickoff, "resume_after": a.resume_after,
            "drop_ball_time": a.drop_ball_time, "team": a.teamname if a.unum_list else None,
            "opponent": a.opponent, "unums": a.unum_list, "trace": a.trace, "sync": a.sync,
            "types": a.types, "opponent_types": a.opponent_types,
            "agent_args": a.agent_args.split(), "opponent_args": a.opponent_args.split(),
            "scenario": a.scenario_data}
    status = 0
    resumed_at = []
    placements = list(a.scenario_data["placements"]) if a.scenario_data else []
    # Wall seconds of each stage, for telling where a game's time goes.
    clock = {"start": time.monotonic()}
    try:
        try:
            first = mon.next(timeout=10)
        except queue.Empty:
            first = None
        if first is None:
            mon.close()
            die("nothing answers on the monitor port %s:%d (%s)" % (a.host, a.monitor_port,
                                                                    mon.error_text() or "no frame"))
        samples.append(first)
        expected = set()
        if a.unum_list:
            for name in [a.teamname] + ([a.opponent] if a.opponent else []):
                for side, key in (("left", "tl"), ("right", "tr")):
                    if first.get(key) == name:
                        die("a team named %s is already on the field (%s side); stop it or choose another "
                            "--teamname/--opponent" % (name, side))
                expected |= {(name, u) for u in a.unum_list}
            team = Team(a, logs)
            print("match: started %s through tools/play (logs in %s)" % (
                " and ".join([a.teamname] + ([a.opponent] if a.opponent else [])), logs), flush=True)
        # Wait until every robot has joined, then let them settle.
        # A busy server takes seconds to make each robot's body: the deadline grows with the team.
        deadline = time.monotonic() + a.join_timeout + max(a.stagger or 0.0, 3.0) * len(expected)
        joined_at = None
        while True:
            # A server busy making the bodies of many robots sends no frame for a while: that is
            # no failure until the deadline.
            try:
                s = mon.next(timeout=1.0)
            except queue.Empty:
                if time.monotonic() > deadline:
                    die("no monitor frame for %g s while the robots joined (see %s)"
                        % (a.join_timeout, os.path.join(logs, "play.out")))
                continue
            if s is None:
                die("the monitor stopped: %s" % (mon.error_text() or "the server closed the connection"))
            samples.append(s)
            on_field = {(team_of(s, r["side"]), r["unum"]) for r in s["robots"]}
            if expected <= on_field:
                if joined_at is None:
                    joined_at = clock["joined"] = time.monotonic()
                    print("match: every robot has joined (%d on the field)" % len(on_field), flush=True)
                if time.monotonic() - joined_at >= a.settle:
                    break
            elif time.monotonic() > deadline or (team is not None and not team.running()):
                missing = sorted(expected - on_field, key=lambda x: (x[0] != a.teamname, x[1]))
                why = "see %s" % os.path.join(logs, "%s-%d.log" % missing[0])
                if team is not None and not team.running():
                    why = "tools/play ended: %s" % team.last_line()
                die("%s never joined (%s)" % (", ".join("robot %s %d" % m for m in missing), why))
        clock["kickoff"] = time.monotonic()
        # The scenario's placements before the kick-off: after the settle, when the players have
        # beamed, and right before the kick-off command (before kick-off the referee holds the
        # ball on the centre spot; both come in one cycle).
        for p in [p for p in placements if p["at"] == "before"]:
            for c in placement_commands(p, samples[-1]["robots"]):
                mon.send(c)
        placements = [p for p in placements if p["at"] != "before"]
        if KICKOFF[a.kickoff]:
            mon.send(KICKOFF[a.kickoff])
        what = "both halves of the referee's game" if a.halves == 2 else "%g s of game time" % a.seconds
        print("match: kick-off with %s; playing %s" % (KICKOFF[a.kickoff] or "the server's own kick-off", what),
              flush=True)
        t_start = None
        mode_since = None
        resumed = 0
        half = 1
        while True:
            try:
                s = mon.next(timeout=30)
            except queue.Empty:
                print("match: no sample for 30 s; ending the game", file=sys.stderr)
                status = 1
                break
            if s is None:
                print("match: the monitor stopped: %s" % (mon.error_text() or "the server closed the connection"),
                      file=sys.stderr)
                status = 1
                break
            samples.append(s)
            if kickoff is None:
                if s["pm"] == "BeforeKickOff":
                    continue
                kickoff = len(samples) - 1
                t_start = s["t"]
            if s["pm"] == "GameOver":
                break
            if a.halves == 1 and s["t"] - t_start >= a.seconds:
                break
            if a.halves == 2 and half == 1 and s["pm"] == "BeforeKickOff":
                # The referee's half-time: the second half begins with the other side's kick-off.
                half = 2
                if SECOND_KICKOFF[a.kickoff]:
                    mon.send(SECOND_KICKOFF[a.kickoff])
                print("match: half-time at %.1f s; the second half kicks off" % (s["t"] - t_start), flush=True)
                continue
            due = [p for p in placements if s["t"] - t_start >= p["at"] - 1e-6]
            for p in due:
                for c in placement_commands(p, s["robots"]):
                    mon.send(c)
            placements = [p for p in placements if p not in due]
            if a.resume_after is not None:
                if s["pm"] in KEEP_MODES:
                    mode_since = None
                elif mode_since is None or mode_since[0] != s["pm"]:
                    mode_since = (s["pm"], s["t"])
                elif s["t"] - mode_since[1] >= a.resume_after:
                    mon.send("(playMode PlayOn)")
                    resumed += 1
                    resumed_at.append(s["t"])
                    mode_since = (s["pm"], s["t"] + 1.0)  # ask again a second later if still there
        meta["resumed"] = resumed
    finally:
        clock["end"] = time.monotonic()
        if team is not None:
            rc, lines, text = team.stop()
            meta["players"] = lines
            meta["played_with"] = Team.played_with(text)
            if rc != 0 and status == 0 and kickoff is not None:
                status = 1
        mon.close()
        clock["stopped"] = time.monotonic()
        stages = (("join", "start", "joined"), ("settle", "joined", "kickoff"), ("play", "kickoff", "end"),
                  ("stop_players", "end", "stopped"))
        meta["timings"] = {name: round(clock[b] - clock[a_], 3) for name, a_, b in stages if a_ in clock and b in clock}
    traces = load_traces(logs, samples) if a.trace else {}  # never an earlier run's traces
    rep, text = write_outputs(out, samples, kickoff, traces, meta, resumed_at)
    sys.stdout.write(text)
    print("match: wrote %s" % ", ".join(os.path.join(out, n) for n in
                                        ("report.json", "report.txt", "samples.csv", "replay.html")))
    return status


def main(argv):
    try:
        a = parse_args(argv)
        return run(a)
    except MatchError as e:
        print("match: %s" % e, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("match: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
