"""tools/optimize: CMA-ES over named values of the motion tables, each candidate scored by motion
trials in sync mode (tools/batch's game runner: K at once on this machine, or on a Dask cluster).

A generation: the optimiser proposes P candidates; each becomes a motion file (the base tables with
the candidate's values); every candidate plays the same N trial seeds; its score is the mean of the
objective over its trials; the optimiser is told the scores. The state is saved after every
generation (state.pickle), so a rerun with the same folder goes on from there; Ctrl-C loses at
most the generation under way. At the end the best candidates are scored again on fresh seeds and
the best of those is written as best.motions, with report.txt, report.json and optimize.html.
"""
import argparse
import datetime
import fcntl
import html
import json
import math
import os
import pickle
import re
import shlex
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import batchlib  # noqa: E402

FORMAT = 1
END_MARK = "end of motions"
# The numbers of a variant's end rule, by their token counted from the end of its line (its
# text before them may hold blanks).
END_FIELDS = {"end_step": -4, "end_limit": -3, "end_finish": -1}

USAGE = """usage: tools/optimize --params=FILE (--trial="MOTION-TRIAL ARGS" | --game="BATCH OPTIONS" | --stand-in=EXPR) [options]

  --params=FILE        the parameters (JSON, see the README: "Tune a motion")
  --trial="ARGS"       what scores a candidate: build/motion-trial ARGS --json (e.g. "--seconds=10 Walk");
                       given more than once, every candidate plays each of them
  --game="OPTIONS"     or games: a configuration as tools/batch takes it (e.g. "--seconds=60
                       --agent-args=--style=match"), the candidate's tables for the team's players
  --objective=NAME     trials: walk | kick | stood | python:EXPR of one trial t (e.g. "t['ball_m']");
                       games: goals | steady | python:EXPR of one game's report r (default walk, or goals)
  --stand-in=EXPR      no trials: a candidate's score is EXPR of its values p (for trying the optimiser)
  --out=DIR            the run's folder; a rerun with the same folder goes on (default optimize-out)
  --generations=G      generations (default 20)
  --population=P       candidates per generation (default: CMA-ES's 4 + 3 ln n)
  --trials=N           trials per candidate (default 5)
  --sigma=S            the first step, as a share of each parameter's range (default 0.2)
  --seed=S             the optimiser's seed, and the first trial seed (default 1)
  --rescore=M          the M best candidates are scored again on fresh seeds at the end (default 3)
  --rescore-trials=N   trials per candidate for that (default 2 x --trials)
  --base-motions=FILE  the tables to start from (default: the built-in ones, build/agent --dump-motions)
  --jobs=K             trials at once (default: what the machine carries)
  --scheduler=ADDRESS  play the trials on a Dask cluster, as tools/batch does (--tls-ca-file, --tls-cert, --tls-key)
  --server=PATH, --server-share=DIR, --build-dir=DIR, --no-build   as tools/batch takes them
"""


class OptimizeError(Exception):
    pass


class TrialsFailed(OptimizeError):
    """Not one trial of a generation played."""


def die(message):
    raise OptimizeError(message)


# ---------------------------------------------------------------- the motion text

def split_tables(text):
    """The motion file as {name: [lines]} in file order (header and end mark left out)."""
    tables, order, cur = {}, [], None
    for line in text.split("\n"):
        if line == END_MARK:
            break
        words = line.split()
        if cur is None:
            if len(words) == 2 and words[0] == "motion":
                cur = words[1]
                tables[cur] = [line]
                order.append(cur)
            continue
        tables[cur].append(line)
        if line.strip() == "done":
            cur = None
    return tables, order


def find_value(lines, par):
    """(line index, token index) of a parameter in a table's lines."""
    frame = -1
    variant = -1
    want = par.get("frame")
    for i, line in enumerate(lines):
        w = line.split()
        if not w:
            continue
        if w[0] == "frame":
            frame += 1
            if want == frame and par["field"] in ("from", "to", "body_gain"):
                k = {"from": 1, "to": 2, "body_gain": 4}[par["field"]]
                if k < len(w):
                    return i, k
        elif w[0] == "variant":
            variant += 1
            if par["field"] == "param" and par.get("variant") == variant:
                values = w[5].split(",")
                if 0 <= par.get("index", -1) < len(values):
                    return i, (5, par["index"])
            if par["field"] in END_FIELDS and par.get("variant") == variant:
                return i, END_FIELDS[par["field"]]
        elif w[0] in ("row", "every") and par["field"] in ("target", "gain") and w[1] == par.get("joint"):
            if (w[0] == "every" and want == "every") or (w[0] == "row" and want == frame):
                if par.get("nth", 0) == 0:
                    return i, 2 if par["field"] == "target" else 3
                par = dict(par, nth=par["nth"] - 1)
    return None


def read_params(path, tables):
    try:
        with open(path) as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        die("cannot read the parameters %s: %s" % (path, e))
    pars = doc.get("parameters") if isinstance(doc, dict) else None
    if not isinstance(pars, list) or not pars:
        die("%s: \"parameters\" must be a list of at least one parameter" % path)
    names = set()
    for n, p in enumerate(pars):
        where = "%s: parameter %d" % (path, n + 1)
        if not isinstance(p, dict) or not re.fullmatch(r"[A-Za-z0-9_.-]{1,60}", str(p.get("name", ""))):
            die(where + ": \"name\" must be 1 to 60 letters, digits, _ . or -")
        if p["name"] in names:
            die(where + ": the name %s is used twice" % p["name"])
        names.add(p["name"])
        check_location(where + " (%s)" % p["name"], p, tables)
        try:
            lo, hi = float(p["min"]), float(p["max"])
        except (KeyError, TypeError, ValueError):
            die(where + " (%s): \"min\" and \"max\" must be numbers" % p["name"])
        if not lo < hi:
            die(where + " (%s): \"min\" must be below \"max\"" % p["name"])
        if p["field"] in ("from", "to"):
            # A window's edge stays inside its frame and clear of the frames beside it.
            wins = [(w[1], w[2]) for w in (l.split() for l in tables[p["motion"]]) if w and w[0] == "frame"]
            k = p["frame"]
            lo_ok = (int(wins[k - 1][1]) < lo) if p["field"] == "from" and k > 0 else \
                (p["field"] == "from" or wins[k][0] == "open" or int(wins[k][0]) <= lo)
            hi_ok = (hi <= int(wins[k][1])) if p["field"] == "from" else \
                (k + 1 >= len(wins) or hi < int(wins[k + 1][0]))
            if not (lo_ok and hi_ok):
                die(where + " (%s): the range %g to %g would move frame %d of %s past its own or a neighbour's "
                    "window" % (p["name"], lo, hi, k, p["motion"]))
        # Tied values: further places that take the value, times their "scale" (e.g. -1 for the
        # mirrored roll of the other leg), so that a symmetric gait stays symmetric.
        also = p.get("also", [])
        if not isinstance(also, list):
            die(where + " (%s): \"also\" must be a list of places" % p["name"])
        for m, a in enumerate(also):
            there = where + " (%s), place %d of \"also\"" % (p["name"], m + 1)
            if not isinstance(a, dict):
                die(there + ": a place must be an object")
            check_location(there, a, tables)
            if a["field"] in ("from", "to"):
                die(there + ": a window's edge cannot be tied")
            try:
                a["scale"] = float(a.get("scale", 1))
            except (TypeError, ValueError):
                die(there + ": \"scale\" must be a number")
        p["also"] = also
        p["integer"] = p["field"] in ("from", "to")
    return pars


def check_location(where, p, tables):
    """A place of a value: its motion, its field and that the value is there."""
    if p.get("motion") not in tables:
        die(where + ": no motion named %r" % p.get("motion"))
    if p.get("field") not in ("target", "gain", "from", "to", "body_gain", "param") + tuple(END_FIELDS):
        die(where + ": \"field\" must be target, gain, from, to, body_gain, param, end_step, end_limit "
            "or end_finish")
    if find_value(tables[p["motion"]], p) is None:
        die(where + ": no such value in motion %s" % p["motion"])


def get_value(tables, par):
    i, k = find_value(tables[par["motion"]], par)
    w = tables[par["motion"]][i].split()
    return float(w[k[0]].split(",")[k[1]]) if isinstance(k, tuple) else float(w[k])


def number(v, integer):
    return str(int(round(v))) if integer else repr(round(float(v), 6))


def candidate_text(tables, pars, values):
    """The motion file of a candidate: the tables its parameters touch, with its values."""
    edited = {}
    for par, v in zip(pars, values):
        places = [(par, v, par["integer"])] + [(a, a["scale"] * v, False) for a in par.get("also", [])]
        for place, value, integer in places:
            name = place["motion"]
            lines = edited.setdefault(name, list(tables[name]))
            i, k = find_value(lines, place)
            w = lines[i].split(" ")
            if isinstance(k, tuple):
                ps = w[k[0]].split(",")
                ps[k[1]] = number(value, False)
                w[k[0]] = ",".join(ps)
            else:
                w[k] = number(value, integer)
            lines[i] = " ".join(w)
    order = [n for n in tables if n in edited]
    return "# motion tables, format 1\n\n" + "".join("\n".join(edited[n]) + "\n\n" for n in order) + END_MARK + "\n"


# ---------------------------------------------------------------- objectives

SAFE = {"abs": abs, "min": min, "max": max, "math": math}


def left_falls_per_minute(r):
    robots = [x for x in r["robots"] if x["side"] == "L"]
    minutes = (r["run"].get("game_seconds") or 0) / 60.0
    return sum(len(x["falls"]) for x in robots) / (len(robots) * minutes) if robots and minutes > 0 else 0.0


def game_objective_function(name):
    if name == "goals":
        return lambda r: float(r["score"][0] if isinstance(r.get("score"), list) else
                               sum(1 for g in r["goals"] if g["side"] == "L"))
    if name == "steady":
        # goals, less a goal for each fall per robot-minute
        return lambda r: sum(1 for g in r["goals"] if g["side"] == "L") - left_falls_per_minute(r)
    if name.startswith("python:"):
        code = compile(name[len("python:"):], "objective", "eval")
        return lambda r: float(eval(code, {"__builtins__": {}},
                                    dict(SAFE, r=r, falls_per_minute=left_falls_per_minute(r))))
    die("with --game, --objective must be goals, steady or python:EXPR, not '%s'" % name)


def objective_function(name):
    if name == "walk":
        # metres walked straight ahead, less the sideways drift twice and 0.05 m per degree turned
        return lambda t: 0.0 if t.get("outcome") != "stood" else \
            t["forward_m"] - 2 * abs(t["drift_m"]) - 0.05 * abs(t["heading_deg"])
    if name == "kick":
        return lambda t: t["ball_m"] if t.get("outcome") == "stood" else 0.0
    if name == "stood":
        return lambda t: 1.0 if t.get("outcome") == "stood" else 0.0
    if name.startswith("python:"):
        code = compile(name[len("python:"):], "objective", "eval")
        return lambda t: float(eval(code, {"__builtins__": {}}, dict(SAFE, t=t)))
    die("--objective must be walk, kick, stood or python:EXPR, not '%s'" % name)


def stand_in_function(expr):
    code = compile(expr, "stand-in", "eval")
    return lambda p: float(eval(code, {"__builtins__": {}}, dict(SAFE, p=p)))


# ---------------------------------------------------------------- scoring

def score_candidates(a, cands, seeds, label, out):
    """The score of each candidate (list of value lists) over the trial seeds: the mean of the
    objective per trial, a trial that failed counting as 0. Returns [(score, [trial scores])]."""
    if a.stand_in:
        f = stand_in_function(a.stand_in)
        return [(f({p["name"]: v for p, v in zip(a.pars, vals)}), []) for vals in cands]
    obj = game_objective_function(a.objective) if a.game is not None else objective_function(a.objective)
    jobs = []
    # Each --trial is played by every candidate on every seed (the game: once).
    whats = [shlex.split(a.game)] if a.game is not None else \
        [["--motion-trial=" + t, "--no-beam-noise"] for t in a.trial]
    for ci, vals in enumerate(cands):
        text = candidate_text(a.tables, a.pars, vals)
        for k, what in enumerate(whats):
            name = "%s-c%02d" % (label, ci) + ("-t%d" % (k + 1) if len(whats) > 1 else "")
            try:
                c = batchlib.build_config(what + ["--label=" + name], default_label="c")
            except batchlib.BatchError as e:
                die("--game: %s" % e)
            c["motions_text"] = text
            for s in seeds:
                jobs.append({"config": c, "seed": s, "candidate": ci})
    common = {"server": a.server, "server_share": a.server_share,
              "build_dir": os.path.abspath(a.build_dir), "no_build": True}
    stop = batchlib.Stop()
    registry = batchlib.Registry()
    trial_scores = [[] for _ in cands]
    os.makedirs(os.path.join(out, "games"), exist_ok=True)
    try:
        if a.scheduler:
            stream = batchlib.run_cluster(jobs, common, "optimize-stop-%d-%d" % (os.getpid(), int(time.time())),
                                          a.scheduler, batchlib.security_from(a), 1, stop)
        else:
            stream = batchlib.run_local(jobs, a.jobs, out, common, stop, registry, 1)
        failed = []
        for job, res, _ in stream:
            vals = []
            if res["status"] != "done":
                failed.append(res.get("reason") or res["status"])
            if res["status"] == "done":
                items = [res["report"]] if a.game is not None else res["report"]["motion_trial"].get("trials", [])
                for t in items:
                    try:
                        vals.append(obj(t))
                    except Exception:
                        vals.append(0.0)
            trial_scores[job["candidate"]].extend(vals or [0.0])
        if failed and len(failed) == len(jobs):
            # Not one trial played: the trials themselves are wrong, and further generations
            # would only score zeros. The generation is not kept, so the same command goes on
            # once the cause is mended.
            raise TrialsFailed("all %d trials failed (the first: %s); the generations done are kept"
                               % (len(jobs), failed[0]))
        if failed:
            # A failed trial scores 0; many of them mean the trials themselves are wrong.
            print("optimize: %d of %d trials failed, each scored 0 (the first: %s)" % (len(failed), len(jobs), failed[0]),
                  file=sys.stderr, flush=True)
    except BaseException:
        stop.set()
        batchlib.stop_everything(registry, out)
        raise
    return [(sum(v) / len(v) if v else 0.0, v) for v in trial_scores]


# ---------------------------------------------------------------- the run

def parse(argv):
    if "--help" in argv or "-h" in argv:
        sys.stdout.write(USAGE)
        sys.exit(0)
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--trial", type=str, action="append", default=None)
    for name, kind, default in (("--params", str, None), ("--game", str, None),
                                ("--objective", str, None),
                                ("--stand-in", str, None), ("--out", str, "optimize-out"),
                                ("--generations", int, 20), ("--population", int, None), ("--trials", int, 5),
                                ("--sigma", float, 0.2), ("--seed", int, 1), ("--rescore", int, 3),
                                ("--rescore-trials", int, None), ("--base-motions", str, None),
                                ("--jobs", int, None), ("--scheduler", str, None), ("--tls-ca-file", str, None),
                                ("--tls-cert", str, None), ("--tls-key", str, None), ("--server", str, None),
                                ("--server-share", str, None), ("--build-dir", str, os.path.join(ROOT, "build"))):
        ap.add_argument(name, type=kind, default=default)
    ap.add_argument("--no-build", action="store_true")
    a, rest = ap.parse_known_args(argv)
    if rest:
        die("unknown option '%s' (try --help)" % rest[0])
    if not a.params:
        die("--params=FILE is needed (try --help)")
    if sum(x is not None for x in (a.trial, a.game, a.stand_in)) != 1:
        die("one of --trial=\"ARGS\", --game=\"OPTIONS\" and --stand-in=EXPR is needed")
    if a.objective is None:
        a.objective = "goals" if a.game is not None else "walk"
    if a.generations < 1 or a.trials < 1 or a.rescore < 0 or (a.population is not None and a.population < 4):
        die("--generations and --trials must be at least 1, --population at least 4, --rescore at least 0")
    if not 0 < a.sigma <= 1:
        die("--sigma must be above 0 and at most 1")
    if a.trial is not None:
        for w in (w for t in a.trial for w in shlex.split(t)):
            if re.match(r"--(host|port|monitor-port|json|record|track|motions)\b", w):
                die("--trial: '%s' is set by the optimiser" % w)
        objective_function(a.objective)
    elif a.game is not None:
        game_objective_function(a.objective)
        try:
            c = batchlib.build_config(shlex.split(a.game), default_label="c")
        except batchlib.BatchError as e:
            die("--game: %s" % e)
        if c["motion_trial"] is not None:
            die("--game: trials go in --trial")
    else:
        try:
            stand_in_function(a.stand_in)
        except SyntaxError as e:
            die("--stand-in: %s" % e)
    a.rescore_trials = a.rescore_trials or 2 * a.trials
    return a


def base_text(a):
    if a.base_motions:
        try:
            with open(a.base_motions) as f:
                return f.read()
        except OSError as e:
            die("cannot read %s: %s" % (a.base_motions, e))
    agent = os.path.join(a.build_dir, "agent")
    if not a.no_build and a.stand_in is None:
        r = subprocess.run(["cmake", "--build", a.build_dir, "--target", "agent", "motion-trial", "sim-monitor",
                            "practice-peer"], capture_output=True, text=True)
        if r.returncode != 0:
            die("building failed: %s" % (r.stdout + r.stderr).strip()[-300:])
    try:
        r = subprocess.run([agent, "--dump-motions"], capture_output=True, text=True, timeout=30)
    except OSError as e:
        die("cannot run %s --dump-motions: %s (build it, or give --base-motions)" % (agent, e))
    return r.stdout


def save_state(path, state):
    """The optimiser's state, with its random generator: the pickling of cmaes's CMA itself drops
    the generator (and rounds the covariance to a symmetric one), so its attributes are saved as
    they are and the generator's state beside them."""
    cma = state["cma"]
    saved = dict(state, cma={k: v for k, v in vars(cma).items() if k != "_rng"}, rng=cma._rng.get_state())
    atomic_write(path, pickle.dumps(saved), binary=True)


def load_state(path):
    import numpy as np
    from cmaes import CMA
    with open(path, "rb") as f:
        state = pickle.load(f)
    cma = CMA.__new__(CMA)
    cma.__dict__.update(state["cma"])
    cma._rng = np.random.RandomState()
    cma._rng.set_state(state.pop("rng"))
    state["cma"] = cma
    return state


def atomic_write(path, data, binary=False):
    tmp = path + ".tmp"
    with open(tmp, "wb" if binary else "w") as f:
        f.write(data)
    os.replace(tmp, path)


def settings_of(a):
    trial = a.trial[0] if a.trial and len(a.trial) == 1 else a.trial
    return {"params": a.pars, "trial": trial, "game": a.game, "objective": a.objective, "stand_in": a.stand_in,
            "trials": a.trials, "sigma": a.sigma, "seed": a.seed, "population": a.population}


def new_state(a):
    import numpy as np
    from cmaes import CMA
    lo = np.array([p["min"] for p in a.pars], dtype=float)
    hi = np.array([p["max"] for p in a.pars], dtype=float)
    x0 = np.array([min(max(get_value(a.tables, p), p["min"]), p["max"]) for p in a.pars], dtype=float)
    # The search runs on each parameter's range mapped onto [0, 1].
    mean = (x0 - lo) / (hi - lo)
    n = len(a.pars)
    bounds = np.array([[0.0, 1.0]] * n)
    cma = CMA(mean=mean, sigma=a.sigma, bounds=bounds, seed=a.seed, population_size=a.population)
    return {"format": FORMAT, "settings": settings_of(a), "cma": cma, "generation": 0, "history": [],
            "start": [float(v) for v in x0], "best": None, "final": None}


def to_values(a, z):
    vals = []
    for p, u in zip(a.pars, z):
        v = p["min"] + float(u) * (p["max"] - p["min"])
        vals.append(float(int(round(v))) if p["integer"] else round(v, 6))
    return vals


def run(a):
    text = base_text(a)
    a.tables, _ = split_tables(text)
    if not a.tables:
        die("no motion tables in the base (%s)" % (a.base_motions or "build/agent --dump-motions"))
    a.pars = read_params(a.params, a.tables)
    os.makedirs(a.out, exist_ok=True)
    # One run per folder: two would both write its state. The lock goes with the process.
    a.lock = open(os.path.join(a.out, "lock"), "w")
    try:
        fcntl.flock(a.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        die("another run is using %s" % a.out)
    if a.jobs is None:
        a.jobs = batchlib.default_jobs([batchlib.build_config(shlex.split(a.game) if a.game is not None else [],
                                                              default_label="c")])
    state_path = os.path.join(a.out, "state.pickle")
    if os.path.exists(state_path):
        state = load_state(state_path)
        if state.get("settings") != settings_of(a):
            die("%s holds a run of other settings (another --out, or the same options)" % a.out)
        print("optimize: going on in %s after generation %d" % (a.out, state["generation"]), file=sys.stderr)
    else:
        state = new_state(a)
        save_state(state_path, state)
    cma = state["cma"]
    t_run = time.monotonic()
    while state["generation"] < a.generations:
        g = state["generation"] + 1
        t0 = time.monotonic()
        zs = [cma.ask() for _ in range(cma.population_size)]
        cands = [to_values(a, z) for z in zs]
        seeds = [a.seed * 1000 + g * 100 + i for i in range(a.trials)]
        scores = score_candidates(a, cands, seeds, "g%03d" % g, os.path.join(a.out, "gen-%03d" % g))
        # CMA-ES minimises: it is told the negated scores.
        cma.tell([(z, -s) for z, (s, _) in zip(zs, scores)])
        entry = {"generation": g, "candidates": [{"values": v, "score": s, "trials": t}
                                                 for v, (s, t) in zip(cands, scores)],
                 "seconds": round(time.monotonic() - t0, 1)}
        state["history"].append(entry)
        best = max(entry["candidates"], key=lambda c: c["score"])
        if state["best"] is None or best["score"] > state["best"]["score"]:
            state["best"] = dict(best, generation=g)
        state["generation"] = g
        state["final"] = None  # a run that goes on scores its best again at its new end
        save_state(state_path, state)
        mean = sum(c["score"] for c in entry["candidates"]) / len(entry["candidates"])
        print("optimize: generation %d/%d: best %.3f, mean %.3f; best so far %.3f (generation %d); %.0f s"
              % (g, a.generations, best["score"], mean, state["best"]["score"], state["best"]["generation"],
                 entry["seconds"]), flush=True)
    if state["final"] is None:
        state["final"] = rescore(a, state)
        save_state(state_path, state)
    write_outputs(a, state, time.monotonic() - t_run)
    return 0


def rescore(a, state):
    """The best distinct candidates of the whole run, scored again on fresh seeds; the best of those."""
    seen, top = set(), []
    for entry in state["history"]:
        for c in entry["candidates"]:
            key = tuple(c["values"])
            if key not in seen:
                seen.add(key)
                top.append(dict(c, generation=entry["generation"]))
    top.sort(key=lambda c: -c["score"])
    top = top[:max(1, a.rescore)]
    start = {"values": state["start"], "score": None, "generation": 0, "start": True}
    group = top + [start]
    seeds = [a.seed * 1000 + 99000 + i for i in range(a.rescore_trials)] if a.rescore else []
    fresh = score_candidates(a, [c["values"] for c in group], seeds, "rescore", os.path.join(a.out, "rescore")) \
        if a.rescore else [(c["score"], []) for c in group]
    for c, (s, t) in zip(group, fresh):
        c["fresh_score"], c["fresh_trials"] = s, t
    chosen = max(top, key=lambda c: c["fresh_score"])
    return {"candidates": top, "start": start, "chosen": chosen, "seeds": seeds}


def write_outputs(a, state, seconds):
    final = state["final"]
    chosen = final["chosen"]
    atomic_write(os.path.join(a.out, "best.motions"), candidate_text(a.tables, a.pars, chosen["values"]))
    names = [p["name"] for p in a.pars]
    report = {"tool": "optimize", "format": FORMAT, "settings": state["settings"],
              "finished": datetime.datetime.now().isoformat(timespec="seconds"),
              "generations": state["generation"], "candidates_per_generation":
                  len(state["history"][0]["candidates"]) if state["history"] else 0,
              "trials_per_candidate": a.trials, "rescore_trials": a.rescore_trials if a.rescore else 0,
              "parameters": names, "start": final["start"], "rescored": final["candidates"], "chosen": chosen,
              "history": [{"generation": e["generation"], "best": max(c["score"] for c in e["candidates"]),
                           "mean": sum(c["score"] for c in e["candidates"]) / len(e["candidates"])}
                          for e in state["history"]]}
    atomic_write(os.path.join(a.out, "report.json"), json.dumps(report, indent=1))
    lines = ["Optimize: %d generations of %d candidates, %d trials each; %s" % (
        report["generations"], report["candidates_per_generation"], a.trials,
        ("trial %s, objective %s" % (" and ".join('"%s"' % t for t in a.trial), a.objective)) if a.trial else
        ("games \"%s\", objective %s" % (a.game, a.objective)) if a.game is not None else "stand-in %s" % a.stand_in)]
    fmt = lambda v: "-" if v is None else "%.3f" % v  # noqa: E731
    lines.append("The best candidates scored again on %d fresh seeds (score in the run -> fresh score):"
                 % (a.rescore_trials if a.rescore else 0))
    for c in final["candidates"] + [final["start"]]:
        tag = "start values" if c.get("start") else "generation %d" % c["generation"]
        mark = "  <- chosen" if c is chosen else ""
        lines.append("  %-14s %s -> %s%s" % (tag, fmt(c["score"]), fmt(c["fresh_score"]), mark))
        lines.append("      " + ", ".join("%s=%g" % (n, v) for n, v in zip(names, c["values"])))
    lines.append("Per generation: best / mean")
    for h in report["history"]:
        lines.append("  %3d  %.3f / %.3f" % (h["generation"], h["best"], h["mean"]))
    lines.append("Wrote best.motions (load it with --motions=%s)" % os.path.join(a.out, "best.motions"))
    text = "\n".join(lines) + "\n"
    atomic_write(os.path.join(a.out, "report.txt"), text)
    atomic_write(os.path.join(a.out, "optimize.html"), page(report))
    sys.stdout.write(text)


def page(report):
    """One self-contained page: the objective over the generations (best and mean), and the table."""
    h = report["history"]
    w, ht, pad = 640, 320, 40
    ys = [x["best"] for x in h] + [x["mean"] for x in h]
    lo, hi = (min(ys), max(ys)) if ys else (0, 1)
    if hi == lo:
        hi = lo + 1
    n = max(1, len(h) - 1)

    def pt(i, v):
        return "%.1f,%.1f" % (pad + (w - 2 * pad) * i / n, ht - pad - (ht - 2 * pad) * (v - lo) / (hi - lo))

    best = " ".join(pt(i, x["best"]) for i, x in enumerate(h))
    mean = " ".join(pt(i, x["mean"]) for i, x in enumerate(h))
    rows = "".join("<tr><td>%d</td><td>%.3f</td><td>%.3f</td></tr>" % (x["generation"], x["best"], x["mean"])
                   for x in h)
    chosen = report["chosen"]
    values = "".join("<li>%s = %g</li>" % (html.escape(n), v) for n, v in zip(report["parameters"], chosen["values"]))
    # In a script element entities are not read: "<" is written as its JSON escape instead.
    data = json.dumps({"history": h, "chosen": chosen}).replace("<", "\\u003c")
    return """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>optimize</title>
<style>body{font-family:sans-serif;margin:20px}td,th{padding:2px 10px;text-align:right}
.best{stroke:#1565c0;fill:none;stroke-width:2}.mean{stroke:#aaa;fill:none;stroke-width:2}</style></head>
<body><h1>Objective over the generations</h1>
<p>%d generations of %d candidates, %d trials each. Blue: the best candidate of each generation; grey: the mean.</p>
<svg id="chart" width="%d" height="%d" data-generations="%d" data-best="%s">
<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#000"/><line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#000"/>
<text x="4" y="%d">%.3g</text><text x="4" y="%d">%.3g</text>
<polyline class="best" points="%s"/><polyline class="mean" points="%s"/></svg>
<h2>Chosen (score in the run %.3f, on fresh seeds %.3f)</h2><ul id="chosen">%s</ul>
<table id="generations"><tr><th>generation</th><th>best</th><th>mean</th></tr>%s</table>
<script id="data" type="application/json">%s</script>
<script>
window.optimizeReport = JSON.parse(document.getElementById("data").textContent);
var root = document.documentElement;
var points = document.querySelector("polyline.best").getAttribute("points").trim().split(/\\s+/).filter(Boolean);
root.setAttribute("data-generations", String(window.optimizeReport.history.length));
root.setAttribute("data-points", String(points.length));
root.setAttribute("data-ready", "1");
</script>
</body></html>
""" % (report["generations"], report["candidates_per_generation"], report["trials_per_candidate"], w, ht, len(h),
       " ".join("%.6g" % x["best"] for x in h), pad, ht - pad, w - pad, ht - pad, pad, pad, pad, ht - pad,
       ht - pad, lo, pad + 4, hi, best, mean, chosen["score"], chosen["fresh_score"], values, rows, data)


def main(argv):
    try:
        a = parse(argv)
        old = signal.signal(signal.SIGTERM, batchlib.interrupt)
        try:
            return run(a)
        finally:
            signal.signal(signal.SIGTERM, old)
    except OptimizeError as e:
        print("optimize: %s" % e, file=sys.stderr)
        return 1 if isinstance(e, TrialsFailed) else 2
    except KeyboardInterrupt:
        print("optimize: interrupted; the generations done are kept, the same command goes on", file=sys.stderr)
        return 130
