"""tools/batch: many games of one configuration, or of two on the same seeds, K at once.

Every game runs on a server instance of its own (tools/simserver.py: own ports, own settings),
played and measured by tools/match; the aggregates come from tools/batchstats.py. Games run in
threads of this process, or with --scheduler on the workers of a Dask cluster (play_game is
what a worker runs). Each game's result is written as soon as it ends, so a rerun with the same
output folder skips the games already done.
"""
import argparse
import collections
import datetime
import hashlib
import json
import os
import queue
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import simserver  # noqa: E402

FORMAT = 1
NAME_RE = re.compile(r"^[A-Za-z0-9_-]{1,40}$")
TEAM_RE = re.compile(r"^[A-Za-z0-9_-]{1,20}$")
# A game's files that go back from a worker to the batch folder.
GAME_FILES = ("report.json", "report.txt", "samples.csv", "replay.html", "trial.json", "server.log")


class BatchError(Exception):
    """A usage error or a batch that cannot start: 'batch: ...' and exit status 2."""


def die(message):
    raise BatchError(message)


# ---------------------------------------------------------------- configurations

CONFIG_DEFAULTS = {
    "label": None, "team": "PELK2013", "unums": [5], "types": None, "agent_args": [],
    "opponent": None, "opponent_unums": [], "opponent_types": None, "opponent_args": [],
    "seconds": 150.0, "halves": 1, "kickoff": "playon", "sync": True, "beam_noise": True,
    "view": "standard", "trace": False, "scenario": None, "motion_trial": None,
    "resume_after": None, "interval": 0.2, "rules": {}, "stagger": None, "settle": None, "scenario_file": None,
    "scenario_set": None,
}


def config_parser():
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--label")
    ap.add_argument("--players", type=int)
    ap.add_argument("--unums")
    ap.add_argument("--teamname")
    ap.add_argument("--opponent")
    ap.add_argument("--types")
    ap.add_argument("--opponent-types")
    ap.add_argument("--agent-args")
    ap.add_argument("--opponent-args")
    ap.add_argument("--seconds", type=float)
    ap.add_argument("--halves", type=int, choices=(1, 2))
    ap.add_argument("--kickoff", choices=("playon", "left", "right", "auto"))
    ap.add_argument("--sync", dest="sync", action="store_const", const=True)
    ap.add_argument("--real-time", dest="sync", action="store_const", const=False)
    ap.add_argument("--beam-noise", dest="beam_noise", action="store_const", const=True)
    ap.add_argument("--no-beam-noise", dest="beam_noise", action="store_const", const=False)
    ap.add_argument("--full-view", dest="view", action="store_const", const="full")
    ap.add_argument("--standard-view", dest="view", action="store_const", const="standard")
    ap.add_argument("--trace", dest="trace", action="store_const", const=True)
    ap.add_argument("--scenario")
    ap.add_argument("--motion-trial")
    ap.add_argument("--resume-after", type=float)
    ap.add_argument("--interval", type=float)
    ap.add_argument("--stagger", type=float)
    ap.add_argument("--settle", type=float)
    ap.add_argument("--rule", action="append", default=[])
    return ap


def parse_unums(text, what):
    try:
        unums = [int(u) for u in text.split(",")]
    except ValueError:
        die("%s needs a list of uniform numbers such as 1,2,9, not '%s'" % (what, text))
    if not unums or any(not 1 <= u <= 11 for u in unums) or len(set(unums)) != len(unums):
        die("%s needs different uniform numbers from 1 to 11, not '%s'" % (what, text))
    return unums


def rule_value(text):
    if text in ("true", "false"):
        return text == "true"
    try:
        return int(text)
    except ValueError:
        pass
    try:
        return float(text)
    except ValueError:
        die("a rule's value must be a number, true or false, not '%s'" % text)


def build_config(argv, base=None, default_label="A"):
    """A configuration from its options, starting from base (the other configuration) if given."""
    class Usage(Exception):
        pass

    ap = config_parser()

    def error(message):
        raise Usage(message)
    ap.error = error
    try:
        a, rest = ap.parse_known_args(argv)
    except Usage as e:
        die(str(e))
    if rest:
        die("unknown option '%s' (try --help)" % rest[0])
    c = json.loads(json.dumps(base)) if base else dict(CONFIG_DEFAULTS, rules={})
    c["label"] = a.label or default_label
    if a.players is not None and a.unums is not None:
        die("give either --players or --unums, not both")
    if a.players is not None:
        if not 1 <= a.players <= 11:
            die("--players must be a number from 1 to 11")
        c["unums"] = list(range(1, a.players + 1))
    if a.unums is not None:
        c["unums"] = parse_unums(a.unums, "--unums")
    for key, value in (("team", a.teamname), ("opponent", a.opponent), ("types", a.types),
                       ("opponent_types", a.opponent_types), ("seconds", a.seconds), ("halves", a.halves),
                       ("kickoff", a.kickoff), ("sync", a.sync), ("beam_noise", a.beam_noise), ("view", a.view),
                       ("trace", a.trace), ("resume_after", a.resume_after), ("interval", a.interval),
                       ("stagger", a.stagger), ("settle", a.settle)):
        if value is not None:
            c[key] = value
    if a.opponent == "":
        c["opponent"] = None
    if a.agent_args is not None:
        c["agent_args"] = shlex.split(a.agent_args)
    if a.opponent_args is not None:
        c["opponent_args"] = shlex.split(a.opponent_args)
    for r in a.rule:
        name, eq, value = r.partition("=")
        if not eq or not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", name):
            die("--rule needs NAME=VALUE, e.g. --rule=RuleDropBallTime=15, not '%s'" % r)
        c["rules"][name] = rule_value(value)
    if a.scenario is not None:
        c["scenario"], c["scenario_file"], c["scenario_set"] = load_scenarios(a.scenario)
    if a.motion_trial is not None:
        c["motion_trial"] = shlex.split(a.motion_trial)
    check_config(c)
    return c


def load_scenarios(path):
    """--scenario=FILE or DIR: (scenario, its file, None) for a file, (None, None, set) for a folder,
    the set {"dir", "files" (the names of its *.json files in sorted order), "scenarios"}."""
    import matchlib
    try:
        if not os.path.isdir(path):
            return matchlib.load_scenario(path), os.path.abspath(path), None
        folder = os.path.abspath(path)
        files = sorted(n for n in os.listdir(folder) if n.endswith(".json") and
                       os.path.isfile(os.path.join(folder, n)))
        if not files:
            die("the scenario folder %s holds no scenario (*.json) file" % folder)
        scenarios = [matchlib.load_scenario(os.path.join(folder, n)) for n in files]
    except matchlib.MatchError as e:
        die(str(e))
    return None, None, {"dir": folder, "files": files, "scenarios": scenarios}


def game_config(c, index):
    """The configuration one game plays: with a scenario folder, its file index (mod the number of
    files) in sorted name order; else c itself."""
    s = c.get("scenario_set")
    if not s:
        return c
    i = index % len(s["files"])
    return dict(c, scenario=s["scenarios"][i], scenario_file=os.path.join(s["dir"], s["files"][i]),
                scenario_set=None)


def check_config(c):
    if not NAME_RE.match(c["label"] or ""):
        die("--label must be 1 to 40 letters, digits, _ or -, not '%s'" % c["label"])
    for key in ("team", "opponent"):
        if c[key] is not None and not TEAM_RE.match(c[key]):
            die("--%s must be letters, digits, _ or -, not '%s'" % ("teamname" if key == "team" else key, c[key]))
    if c["opponent"] and c["opponent"] == c["team"]:
        die("--opponent must differ from the team name")
    c["opponent_unums"] = list(c["unums"]) if c["opponent"] else []
    if not c["opponent"]:
        c["opponent_types"], c["opponent_args"] = None, []
    if not c["seconds"] > 0:
        die("--seconds must be above 0")
    if not c["interval"] > 0:
        die("--interval must be above 0")
    if c["stagger"] is not None and c["stagger"] < 0:
        die("--stagger must not be negative")
    if c.get("settle") is not None and c["settle"] < 0:
        die("--settle must not be negative")
    for a in c["agent_args"] + c["opponent_args"]:
        if not a.startswith("--"):
            die("agent options start with --, not '%s'" % a)
    if c["motion_trial"] is not None:
        for a in c["motion_trial"]:
            if re.match(r"--(host|port|monitor-port|json|record|track)\b", a):
                die("--motion-trial: '%s' is set by the batch tool" % a)
    # Each game runs in a folder of its own: a motion file is named by its absolute path.
    for key in ("agent_args", "opponent_args", "motion_trial"):
        if c[key] is not None:
            c[key] = [absolute_motions(a) for a in c[key]]
    return c


def absolute_motions(arg):
    if not arg.startswith("--motions="):
        return arg
    path = os.path.abspath(arg[len("--motions="):])
    if not os.path.isfile(path):
        die("the motion file %s does not exist" % path)
    return "--motions=" + path


def config_text(c):
    """One line that says what a configuration plays."""
    if c["motion_trial"] is not None:
        what = "motion-trial %s" % " ".join(c["motion_trial"])
    else:
        team = "%s %s" % (c["team"], ",".join(map(str, c["unums"])))
        if c["opponent"]:
            team += " against %s" % c["opponent"]
        what = "%s, %g s%s, kick-off %s" % (team, c["seconds"], " x 2 halves" if c["halves"] == 2 else "", c["kickoff"])
        if c["agent_args"]:
            what += ", agent options %s" % " ".join(c["agent_args"])
        if c["opponent_args"]:
            what += ", opponent options %s" % " ".join(c["opponent_args"])
        if c["types"]:
            what += ", types %s" % c["types"]
        if c["scenario"]:
            what += ", scenario %s" % (c["scenario"].get("name") or "(unnamed)")
        if c.get("scenario_set"):
            what += ", scenarios of %s (%d files, one per seed)" % (c["scenario_set"]["dir"],
                                                                   len(c["scenario_set"]["files"]))
    server = ["sync" if c["sync"] else "real time", "beam noise" if c["beam_noise"] else "no beam noise",
              "%s view" % c["view"]] + ["%s=%s" % kv for kv in sorted(c["rules"].items())]
    return "%s: %s; server %s" % (c["label"], what, ", ".join(server))


def server_settings(c, seed):
    """The private settings of one game's server instance."""
    rules = dict(c["rules"])
    if c["motion_trial"] is None:
        if c["halves"] == 2:
            rules.setdefault("RuleHalfTime", c["seconds"])
        else:
            # One half: the referee's half-time must not come before the game's end.
            rules.setdefault("RuleHalfTime", max(300.0, c["seconds"] + 10))
        if c["kickoff"] == "auto":
            rules.setdefault("AutomaticKickOff", True)
            rules.setdefault("WaitBeforeKickOff", 2.0)
    # The monitor stream every sample interval (it costs the server more than anything but physics);
    # the interval is a whole number of 0.02 s cycles. With the server's own kick-off a seed replays
    # the same game: then a frame every cycle, so that the samples fall on the same game times too
    # (frames every few cycles start at a cycle that depends on when the first robot joined).
    step = round(c["interval"] / 0.02) * 0.02 if c["motion_trial"] is None else 0.04
    if c["kickoff"] == "auto":
        step = 0.02
    spark = {"monitorStep": round(max(0.02, min(step, 1.0)), 2) if c["sync"] else 0.04}
    return simserver.Settings(sync=c["sync"], seed=seed, beam_noise=c["beam_noise"],
                              full_view=c["view"] == "full", rules=rules, spark=spark)


def game_timeout(c):
    """Wall seconds after which a game counts as failed (hung)."""
    if c["motion_trial"] is not None:
        return 1800.0
    game = c["seconds"] * c["halves"]
    players = len(c["unums"]) * (2 if c["opponent"] else 1)
    if c["sync"]:
        return 120.0 + game * (0.2 + 0.1 * players)
    return 120.0 + game * 1.5 + players * 1.5


# ---------------------------------------------------------------- one game

class Stop:
    """Tells running games to stop: set by Ctrl-C (or, on a cluster, through a Dask event)."""

    def __init__(self, event=None):
        self._local = threading.Event()
        self._remote = event
        self._asked = 0.0  # when the remote event was last asked (it costs a round trip)

    def set(self):
        self._local.set()
        if self._remote is not None:
            try:
                self._remote.set()
            except Exception:
                pass

    def is_set(self):
        if self._local.is_set():
            return True
        if self._remote is not None and time.monotonic() - self._asked >= 1.0:
            self._asked = time.monotonic()
            try:
                if self._remote.is_set():
                    self._local.set()
            except Exception:
                pass
        return self._local.is_set()


def cpu_seconds(rusage):
    return rusage.ru_utime + rusage.ru_stime if rusage is not None else 0.0


def wait_child(proc, timeout, stop):
    """Waits for a child; returns (status, rusage, why) with why "timeout"/"stopped" when it was
    ended. A child's rusage includes its own waited-for children (agents, sim-monitor)."""
    deadline = time.monotonic() + timeout
    why = None
    while True:
        pid, status, rusage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, rusage, why
        if why is None and (stop.is_set() or time.monotonic() > deadline):
            why = "stopped" if stop.is_set() else "timeout"
            try:
                os.killpg(proc.pid, signal.SIGINT)  # match stops its players, then ends
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + 40
        elif why is not None and time.monotonic() > deadline:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + 3600
        time.sleep(0.05)


def match_command(c, server, out, build_dir, no_build):
    cmd = [sys.executable, os.path.join(HERE, "match"), "--port=%d" % server.agent_port,
           "--monitor-port=%d" % server.monitor_port, "--out=" + out, "--build-dir=" + build_dir,
           "--teamname=" + c["team"], "--unums=" + ",".join(map(str, c["unums"])),
           "--seconds=%g" % c["seconds"], "--halves=%d" % c["halves"], "--kickoff=" + c["kickoff"],
           "--interval=%g" % c["interval"]]
    # In sync mode the server spins until the kick-off: a short settle (the cycles between the
    # starts count, not the wall time). Robots already on the field may fall as another joins; a
    # longer --settle gives the play profile's robots the time to get up and beam again.
    settle = c.get("settle") if c.get("settle") is not None else (0.3 if c["sync"] else 3)
    # In sync mode four or more players of a team started 0.2 s apart stop the server for good
    # while they join (one robot made, no frame after it): a team of more than three starts 1 s apart.
    stagger = c["stagger"] if c["stagger"] is not None else (0.2 if len(c["unums"]) <= 3 else 1.0)
    cmd += ["--settle=%g" % settle, "--stagger=%g" % stagger] if c["sync"] \
        else ["--settle=%g" % settle] + (["--stagger=%g" % c["stagger"]] if c["stagger"] is not None else [])
    if no_build:
        cmd.append("--no-build")
    if c["sync"]:
        cmd.append("--sync")
    if c["opponent"]:
        cmd.append("--opponent=" + c["opponent"])
    if c["types"]:
        cmd.append("--types=" + c["types"])
    if c["opponent_types"]:
        cmd.append("--opponent-types=" + c["opponent_types"])
    if c["agent_args"]:
        cmd.append("--agent-args=" + " ".join(c["agent_args"]))
    if c["opponent_args"]:
        cmd.append("--opponent-args=" + " ".join(c["opponent_args"]))
    if c["trace"]:
        cmd.append("--trace")
    if c["resume_after"] is not None:
        cmd.append("--resume-after=%g" % c["resume_after"])
    if "RuleDropBallTime" in c["rules"]:
        cmd.append("--drop-ball-time=%g" % float(c["rules"]["RuleDropBallTime"]))
    if c["scenario"]:
        path = os.path.join(out + ".scenario.json")
        # As a scenario file says it: a placement without a ball has no "ball" key.
        sc = dict(c["scenario"], placements=[{k: v for k, v in p.items() if v is not None}
                                             for p in c["scenario"]["placements"]])
        with open(path, "w") as f:
            json.dump(sc, f)
        cmd.append("--scenario=" + path)
    return cmd


def trial_command(c, server, build_dir, folder, seed=None):
    cmd = [os.path.join(build_dir, "motion-trial"), "--port=%d" % server.agent_port,
           "--monitor-port=%d" % server.monitor_port, "--json"] + (["--sync"] if c["sync"] else []) + \
        list(c["motion_trial"])
    # The simulation nearly replays: the seed turns each trial's start a little, so that
    # trials of other seeds play other walks (unless the trial names a seed of its own).
    if seed is not None and not any(a.startswith("--seed=") for a in c["motion_trial"]):
        cmd.insert(-1, "--seed=%d" % seed)
    # A motion file carried in the configuration (tools/optimize: a candidate's tables) is
    # written into the game's folder, so that a cluster worker has it too.
    if c.get("motions_text"):
        path = os.path.join(folder, "candidate.motions")
        with open(path, "w") as f:
            f.write(c["motions_text"])
        cmd.insert(-1, "--motions=" + path)
    return cmd


def play_game(game, stop=None, registry=None):
    """Plays one game on a server instance of its own and returns its result:
    {"status": "done"|"failed"|"stopped", "reason", "report", "wall_seconds", "core_seconds",
     "timings", "server_version", "worker", "files"}.
    game: {"config", "seed", "dir" (the game folder; None: a temporary one whose files are
    returned), "server", "server_share", "build_dir", "no_build", "stop_event" (a Dask event name)}."""
    if stop is None:
        event = None
        if game.get("stop_event"):
            try:
                from distributed import Event
                event = Event(game["stop_event"])
            except Exception:
                event = None
        stop = Stop(event)
    # A configuration with a scenario folder that was not resolved per game (tools/optimize):
    # seed S plays the file S - 1.
    c = game_config(game["config"], game["seed"] - 1)
    build_dir = game.get("build_dir") or os.path.join(ROOT, "build")
    temp = None
    folder = game.get("dir")
    if folder is None:
        temp = tempfile.mkdtemp(prefix="batch-game-")
        folder = temp
    # The game's programs run in its folder, so the paths given to them must not be relative.
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, "match")
    result = {"status": "failed", "reason": None, "report": None, "wall_seconds": None, "core_seconds": None,
              "timings": {}, "server_version": None, "worker": game.get("worker_name"), "files": None}
    t0 = time.monotonic()
    server = None
    try:
        try:
            server = simserver.SimServer(server_settings(c, game["seed"]), os.path.join(folder, "server"),
                                         binary=game.get("server"), share=game.get("server_share"))
            server.start()
        except simserver.ServerError as e:
            result["reason"] = "the server did not start: %s" % e
            return result
        if registry is not None:
            registry.add(server)
        result["server_version"] = server.version()
        t1 = time.monotonic()
        result["timings"]["server_start"] = round(t1 - t0, 3)
        if c["motion_trial"] is not None:
            cmd = trial_command(c, server, build_dir, folder, game["seed"])
        else:
            if c.get("motions_text"):
                # A candidate's tables (tools/optimize) for the team's players, from the game's folder.
                path = os.path.join(folder, "candidate.motions")
                with open(path, "w") as f:
                    f.write(c["motions_text"])
                c = dict(c, agent_args=list(c["agent_args"]) + ["--motions=" + path])
            cmd = match_command(c, server, out, build_dir, game.get("no_build", True))
        with open(os.path.join(folder, "run.out"), "w") as log:
            proc = subprocess.Popen(cmd, stdout=log if c["motion_trial"] is None else subprocess.PIPE,
                                    stderr=subprocess.STDOUT if c["motion_trial"] is None else log,
                                    stdin=subprocess.DEVNULL, start_new_session=True, cwd=folder)
            if registry is not None:
                registry.add(proc)
            trial_out = []
            if c["motion_trial"] is not None:
                threading.Thread(target=lambda: trial_out.append(proc.stdout.read()), daemon=True).start()
            rc, rusage, why = wait_child(proc, game_timeout(c), stop)
        t2 = time.monotonic()
        server_alive = server.running()
        server_rc = server.stop()
        t3 = time.monotonic()
        result["timings"]["stop"] = round(t3 - t2, 3)
        result["core_seconds"] = round(cpu_seconds(rusage) + cpu_seconds(server.rusage), 3)
        if why == "stopped":
            result["status"] = "stopped"
            result["reason"] = "the batch was interrupted"
            return result
        if why == "timeout":
            result["reason"] = "no result within %g s (ended by the batch)" % game_timeout(c)
            return result
        if not server_alive:
            result["reason"] = "the server crashed (exit status %s; see %s)" % (
                server_rc, os.path.relpath(server.log_path, folder))
            return result
        if c["motion_trial"] is not None:
            time.sleep(0.05)
            text = (trial_out[0] if trial_out else b"").decode("utf-8", "replace")
            if rc != 0:
                result["reason"] = "motion-trial ended with status %s: %s" % (rc, last_line(os.path.join(folder, "run.out")))
                return result
            try:
                trial = json.loads(text)
            except ValueError:
                result["reason"] = "motion-trial wrote no report"
                return result
            with open(os.path.join(folder, "trial.json"), "w") as f:
                json.dump(trial, f, indent=1)
            result["report"] = {"motion_trial": trial}
            result["timings"]["play"] = round(t2 - t1, 3)
        else:
            report_path = os.path.join(out, "report.json")
            if rc != 0 or not os.path.exists(report_path):
                result["reason"] = "tools/match ended with status %s: %s" % (rc, last_line(os.path.join(folder, "run.out")))
                return result
            with open(report_path) as f:
                result["report"] = json.load(f)
            tm = (result["report"].get("settings") or {}).get("timings") or {}
            result["timings"].update(tm)
            result["timings"]["outputs"] = round(max(0.0, (t2 - t1) - sum(tm.values())), 3)
        result["status"] = "done"
        result["wall_seconds"] = round(time.monotonic() - t0, 3)
        return result
    finally:
        if server is not None:
            server.stop()
            if registry is not None:
                registry.discard(server)
        if temp is not None:
            result["files"] = collect_files(temp)
            shutil.rmtree(temp, ignore_errors=True)


def last_line(path):
    try:
        with open(path, errors="replace") as f:
            lines = [l.strip() for l in f if l.strip()]
        return lines[-1][:300] if lines else "no output"
    except OSError:
        return "no output"


def collect_files(folder):
    """The files of a game folder that go back to the batch: {relative path: bytes}."""
    out = {}
    for base, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(base, n)
            rel = os.path.relpath(path, folder)
            if n in GAME_FILES or rel.startswith(os.path.join("match", "logs")) or n == "run.out":
                try:
                    with open(path, "rb") as f:
                        out[rel] = f.read()
                except OSError:
                    pass
    return out


# ---------------------------------------------------------------- the batch

class Registry:
    """Every server and game process this batch started and that still runs."""

    def __init__(self):
        self._lock = threading.Lock()
        self._items = set()

    def add(self, item):
        with self._lock:
            self._items.add(item)

    def discard(self, item):
        with self._lock:
            self._items.discard(item)

    def items(self):
        with self._lock:
            return list(self._items)


def game_dir_name(label, seed):
    return "%s-%d" % (label, seed)


def git_commit():
    try:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short=12", "HEAD"], capture_output=True,
                                text=True, timeout=10).stdout.strip() or None
        dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True, timeout=10).stdout.strip() != ""
        return commit, dirty
    except (OSError, subprocess.SubprocessError):
        return None, None


def machine():
    cpu = None
    try:
        with open("/proc/cpuinfo") as f:
            m = re.search(r"^model name\s*:\s*(.+)$", f.read(), re.M)
            cpu = m.group(1).strip() if m else None
    except OSError:
        pass
    return {"cores": os.cpu_count(), "cpu": cpu}


def default_jobs(configs):
    """Games at once that the machine carries: a server runs on one core of its own and each robot's
    agent takes about a tenth of a core, so a game needs about 1 + robots / 10 cores; one core is
    left for this tool and the rest of the machine."""
    cores = os.cpu_count() or 1
    robots = max(len(c["unums"]) * (2 if c["opponent"] else 1) for c in configs)
    per_game = 1.0 + robots / 10.0
    return max(1, int((cores - 1) / per_game))


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def write_json(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")
    os.replace(tmp, path)


class Progress:
    def __init__(self, total, stream=sys.stderr):
        self.total = total
        self.done = self.failed = 0
        self.started = time.monotonic()
        self.stream = stream
        self.tty = hasattr(stream, "isatty") and stream.isatty()
        self.lock = threading.Lock()

    def update(self, done=0, failed=0):
        with self.lock:
            self.done += done
            self.failed += failed
            left = self.total - self.done - self.failed
            rate = (self.done + self.failed) / max(1e-6, time.monotonic() - self.started)
            eta = "time left unknown" if not self.done + self.failed else "about %s left" % duration(left / rate)
            line = "batch: %d done, %d failed, %d left; %s" % (self.done, self.failed, left, eta)
            self.stream.write(("\r" + line + "    ") if self.tty else line + "\n")
            self.stream.flush()

    def close(self):
        if self.tty:
            self.stream.write("\n")
            self.stream.flush()


def duration(seconds):
    seconds = int(round(seconds))
    if seconds < 60:
        return "%d s" % seconds
    if seconds < 3600:
        return "%d min %d s" % (seconds // 60, seconds % 60)
    return "%d h %d min" % (seconds // 3600, seconds % 3600 // 60)


def store_result(out, job, result, attempts):
    """Writes a game's result into its folder (game.json last, so that a game counts as done only
    once everything is there); returns the record kept in batch.json."""
    folder = os.path.join(out, "games", game_dir_name(job["config"]["label"], job["seed"]))
    if result.get("files"):
        for rel, data in result["files"].items():
            path = os.path.normpath(os.path.join(folder, rel))
            if not path.startswith(os.path.abspath(folder) + os.sep):
                continue  # a name that would leave the game folder
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    rec = {"config": job["config"]["label"], "seed": job["seed"], "status": result["status"],
           "reason": result.get("reason"), "attempts": attempts,
           "dir": os.path.join("games", game_dir_name(job["config"]["label"], job["seed"])),
           "worker": result.get("worker"), "wall_seconds": result.get("wall_seconds"),
           "core_seconds": result.get("core_seconds"), "timings": result.get("timings") or {},
           "server_version": result.get("server_version"), "failures": job.get("failures", []),
           "scenario": job["config"].get("scenario_file")}
    if result["status"] == "done":
        import batchstats
        rec["figures"] = batchstats.game_figures(result["report"])
    os.makedirs(folder, exist_ok=True)
    write_json(os.path.join(folder, "game.json"), rec)
    return rec


def sweep(out):
    """Ends any process still writing into a game folder of the batch (players whose launcher was
    killed, a server that did not stop)."""
    prefix = os.path.join(os.path.abspath(out), "games") + os.sep
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            target = os.readlink("/proc/%s/fd/1" % pid)
        except OSError:
            continue
        if target.startswith(prefix):
            found.append(int(pid))
    for sig in (signal.SIGINT, signal.SIGKILL):
        alive = []
        for pid in found:
            try:
                os.kill(pid, sig)
                alive.append(pid)
            except ProcessLookupError:
                pass
        if not alive:
            break
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and any(os.path.exists("/proc/%d" % p) and
                                                   not open("/proc/%d/stat" % p).read().split(") ")[-1].startswith("Z")
                                                   for p in alive if os.path.exists("/proc/%d/stat" % p)):
            time.sleep(0.1)
        found = alive
    return found


def stop_everything(registry, out):
    """After an interrupt: stops every server and game process in the registry, then ends
    anything still writing into the folder out."""
    for item in registry.items():
        try:
            if isinstance(item, simserver.SimServer):
                item.stop()
            else:
                os.killpg(item.pid, signal.SIGINT)
        except (ProcessLookupError, OSError):
            pass
    deadline = time.monotonic() + 45
    while registry.items() and time.monotonic() < deadline:
        for item in registry.items():
            if isinstance(item, simserver.SimServer):
                item.stop()
                registry.discard(item)
            elif item.poll() is not None:
                registry.discard(item)
        time.sleep(0.1)
    sweep(out)


def run_local(jobs, k, out, common, stop, registry, retries):
    """Plays the jobs in k threads; yields (job, result, attempts) as games end. A failed game is
    tried again at once, before the games not yet begun."""
    results = queue.Queue()
    lock = threading.Lock()
    todo = collections.deque((j, 1) for j in jobs)
    outstanding = [len(jobs)]

    def worker():
        while not stop.is_set():
            with lock:
                if not todo:
                    if outstanding[0] == 0:
                        return
                    item = None
                else:
                    item = todo.popleft()
            if item is None:
                time.sleep(0.05)
                continue
            job, attempt = item
            game = dict(common, config=job["config"], seed=job["seed"],
                        dir=os.path.join(out, "games", game_dir_name(job["config"]["label"], job["seed"])))
            try:
                res = play_game(game, stop, registry)
            except Exception as e:  # a fault of the tool itself is recorded like a failed game
                res = {"status": "failed", "reason": "the batch tool failed: %r" % (e,), "timings": {}}
            if res["status"] == "failed" and attempt <= retries and not stop.is_set():
                job.setdefault("failures", []).append(res["reason"])
                with lock:
                    todo.appendleft((job, attempt + 1))
                continue
            results.put((job, res, attempt))
            with lock:
                outstanding[0] -= 1

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(k)]
    for t in threads:
        t.start()
    left = len(jobs)
    while left:
        try:
            item = results.get(timeout=0.2)
        except queue.Empty:
            if stop.is_set() and not any(t.is_alive() for t in threads):
                return
            continue
        left -= 1
        yield item
    for t in threads:
        t.join(timeout=1)


def run_cluster(jobs, common, stop_name, scheduler, security, retries, stop):
    """Plays the jobs on a Dask cluster; yields (job, result, attempts) as games end."""
    try:
        from distributed import Client, Event, as_completed
    except ImportError:
        die("--scheduler needs Dask's distributed for this python (Debian: apt-get install python3-distributed; "
            "this is %s)" % sys.executable)
    try:
        client = Client(scheduler, security=security, timeout=20)
    except Exception as e:
        die("cannot reach the Dask scheduler at %s: %s" % (scheduler, e))
    event = Event(stop_name, client=client)
    event.clear()
    futures = {}

    def submit(job, attempt):
        game = dict(common, config=job["config"], seed=job["seed"], dir=None, stop_event=stop_name)
        f = client.submit(cluster_game, game, key="game-%s-%d-%d-%s" % (job["config"]["label"], job["seed"],
                                                                         attempt, stop_name), pure=False)
        futures[f] = (job, attempt)
        return f

    try:
        ac = as_completed([submit(j, 1) for j in jobs])
        for f in ac:
            job, attempt = futures.pop(f)
            try:
                res = f.result()
            except Exception as e:
                res = {"status": "failed", "reason": "the worker failed: %r" % (e,), "timings": {}}
            if res["status"] == "failed" and attempt <= retries and not stop.is_set():
                job.setdefault("failures", []).append(res["reason"])
                ac.add(submit(job, attempt + 1))
                continue
            yield job, res, attempt
    except BaseException:
        # Interrupted: the games under way on the workers stop, those not begun are cancelled.
        event.set()
        for f in list(futures):
            f.cancel()
        raise
    finally:
        client.close()


def cluster_game(game):
    """What a Dask worker runs: play_game with the worker's own project and server."""
    try:
        from distributed import get_worker
        game = dict(game, worker_name=get_worker().address)
    except Exception:
        pass
    return play_game(game)


def security_from(a):
    if not (a.tls_ca_file or a.tls_cert or a.tls_key):
        return None
    if not (a.tls_ca_file and a.tls_cert and a.tls_key):
        die("TLS needs --tls-ca-file, --tls-cert and --tls-key together")
    from distributed.security import Security
    return Security(tls_ca_file=a.tls_ca_file, tls_client_cert=a.tls_cert, tls_client_key=a.tls_key,
                    require_encryption=True)


USAGE = """usage: tools/batch [CONFIGURATION] [--vs CONFIGURATION] [--games=N] [--jobs=K] [--seed=S]
                   [--out=DIR] [--server=PATH] [--server-share=DIR] [--retries=N]
                   [--scheduler=ADDRESS [--tls-ca-file=F --tls-cert=F --tls-key=F]]
                   [--build-dir=DIR] [--no-build]
       tools/batch --compare DIR_A DIR_B [--out=DIR]

Plays N games (--games, default 20) of a configuration, or of two (the options after --vs change
a copy of the first) on the same server seeds S, S+1, ... (--seed, default 1), K at once (--jobs,
default what the machine carries), each on a server instance of its own started from the server
binary (rcssserver3d on the PATH, or --server=PATH), and writes DIR (--out, default batch-out):
batch.json, batch.txt (printed at the end), batch.html and games/LABEL-SEED/. A rerun with the
same DIR skips the games already done (a DIR of other configurations, or of games another build
of the agent played, is refused); a failed game is tried once more (--retries).

A configuration:
  --label=NAME               its name (default A, and B after --vs)
  --unums=LIST | --players=N the team's uniform numbers (default 5)
  --teamname=T               the team (default PELK2013), on the left
  --opponent=NAME            a second team with the same numbers, on the right
  --types=TYPES, --opponent-types=TYPES     robot types, as tools/play takes them
  --agent-args=OPTIONS, --opponent-args=OPTIONS   agent options per team
  --seconds=S                game seconds (per half with --halves=2; default 150)
  --halves=1|2, --kickoff=playon|left|right|auto  (auto: the server's own kick-off)
  --sync | --real-time       the server in sync mode (default) or in real time
  --beam-noise | --no-beam-noise, --full-view | --standard-view   the server's settings
  --rule=NAME=VALUE          a referee rule of the server (naosoccersim.rb), e.g. RuleDropBallTime=15
  --trace                    traces, for the localisation error
  --scenario=FILE|DIR        placements and success (see tools/match --help); a folder: the game
                             of the i-th seed plays its i-th *.json file in name order (mod their number)
  --resume-after=S, --interval=S, --stagger=S     as tools/match takes them
  --settle=S                 wall seconds between the last robot's join and the kick-off (default 0.3 in sync
                             mode, 3 in real time)
  --motion-trial="ARGS"      motion trials (build/motion-trial ARGS) instead of games
Cluster: --scheduler=HOST:PORT (or tls://HOST:PORT with the --tls-* files) sends the games to the
workers of a Dask cluster; each worker has the project built and the server installed.
"""


def parse(argv):
    if "--help" in argv or "-h" in argv:
        sys.stdout.write(USAGE)
        sys.exit(0)
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--games", type=int, default=20)
    ap.add_argument("--jobs", type=int)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="batch-out")
    ap.add_argument("--server")
    ap.add_argument("--server-share")
    ap.add_argument("--retries", type=int, default=1)
    ap.add_argument("--scheduler")
    ap.add_argument("--tls-ca-file")
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--build-dir")
    ap.add_argument("--no-build", action="store_true")
    ap.add_argument("--compare", nargs=2, metavar="DIR")

    class Usage(Exception):
        pass

    def error(message):
        raise Usage(message)
    ap.error = error
    if "--vs" in argv:
        i = argv.index("--vs")
        first, second = argv[:i], argv[i + 1:]
    else:
        first, second = argv, None
    try:
        a, rest_a = ap.parse_known_args(first)
        b_opts, rest_b = (ap.parse_known_args(second) if second is not None else (None, []))
    except Usage as e:
        die(str(e))
    if b_opts is not None:
        for key in vars(b_opts):
            default = ap.get_default(key)
            if getattr(b_opts, key) != default:
                die("--%s belongs before --vs (it is the batch's, not a configuration's)" % key.replace("_", "-"))
    # On a cluster each worker plays with its own build unless a folder is named.
    a.build_given = a.build_dir is not None
    a.build_dir = os.path.abspath(a.build_dir or os.path.join(ROOT, "build"))
    if a.compare:
        if rest_a or second is not None:
            die("--compare takes two batch folders and --out only")
        return a, []
    configs = [build_config(rest_a, default_label="A")]
    if second is not None:
        configs.append(build_config(rest_b, base=configs[0], default_label="B"))
        if configs[1]["label"] == configs[0]["label"]:
            die("the two configurations need different labels (--label)")
    if not 1 <= a.games <= 100000:
        die("--games must be a number from 1 to 100000")
    if a.jobs is not None and not 1 <= a.jobs <= 1000:
        die("--jobs must be a number from 1 to 1000")
    if not 0 <= a.retries <= 10:
        die("--retries must be a number from 0 to 10")
    if a.seed < 1 or a.seed + a.games > 2 ** 31:
        die("--seed must be a number from 1 on (0 would seed the server from its clock)")
    return a, configs


def load_batch(folder):
    b = read_json(os.path.join(folder, "batch.json"))
    if not b or b.get("tool") != "batch":
        die("no batch.json of a batch in %s" % folder)
    return b


def compare_folders(a_dir, b_dir, out):
    """A batch dict of the first configuration of one finished batch and that of another, for
    comparing them without playing again; the games' folders are named from out."""
    import batchstats
    batches = []
    for d in (a_dir, b_dir):
        x = load_batch(d)
        for g in x.get("games") or []:
            g["dir"] = os.path.relpath(os.path.join(d, g["dir"]), out)
        batches.append(x)
    batch = batchstats.combine(batches[0], batches[1])
    batch["compared"] = [os.path.abspath(a_dir), os.path.abspath(b_dir)]
    return batch


def finish(batch, out):
    import batchstats
    batch["aggregates"] = batchstats.aggregate(batch)
    batch["comparison"] = batchstats.compare(batch)
    write_json(os.path.join(out, "batch.json"), batch)
    text = batchstats.text_report(batch)
    with open(os.path.join(out, "batch.txt"), "w") as f:
        f.write(text)
    batchstats.write_page(os.path.join(out, "batch.html"), batch)
    return text


def binary_fingerprints(build_dir, names):
    """The SHA-256 of each program the games run, by name."""
    prints = {}
    for n in names:
        h = hashlib.sha256()
        with open(os.path.join(build_dir, n), "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        prints[n] = h.hexdigest()
    return prints


def check_previous(out, configs):
    """A folder of an earlier run must hold the same configurations: results of others would mix."""
    prev = read_json(os.path.join(out, "batch.json"))
    if prev is None or not prev.get("configs"):
        return
    now = json.loads(json.dumps(configs))
    # Keys an earlier version of the tool did not write are left out of the comparison.
    if len(prev["configs"]) != len(now) or any(not isinstance(p, dict) or {k: v for k, v in n.items() if k in p} != p
                                               for p, n in zip(prev["configs"], now)):
        die("%s holds a batch of other configurations; give another --out" % out)


def check_binaries(out, binaries, records):
    """Games done by other programs (a rebuilt agent, in the same build folder or another) would be
    counted with the new ones as if one program had played them all."""
    before = (read_json(os.path.join(out, "batch.json")) or {}).get("binaries") or {}
    changed = sorted(n for n in (binaries or {}) if n in before and before[n] != binaries[n])
    if changed and records:
        die("%s holds games played by another build (its %s differs); give another --out" % (out, " and ".join(changed)))


def main(argv):
    try:
        a, configs = parse(argv)
        if a.compare:
            os.makedirs(a.out, exist_ok=True)
            batch = compare_folders(a.compare[0], a.compare[1], a.out)
            text = finish(batch, a.out)
            sys.stdout.write(text)
            return 0
        return run_batch(a, configs)
    except BatchError as e:
        print("batch: %s" % e, file=sys.stderr)
        return 2


def interrupt(signum, frame):
    raise KeyboardInterrupt()


def run_batch(a, configs):
    out = a.out
    seeds = list(range(a.seed, a.seed + a.games))
    try:
        binary = simserver.find_binary(a.server)
        simserver.find_share(binary, a.server_share)
    except simserver.ServerError as e:
        if not a.scheduler:
            die(str(e))
        binary = a.server  # on a cluster the workers find their own server
    if not a.scheduler:
        needed = ["agent", "sim-monitor", "practice-peer"] + (["motion-trial"] if any(c["motion_trial"] is not None
                                                                                     for c in configs) else [])
        if not a.no_build:
            if not os.path.exists(os.path.join(a.build_dir, "CMakeCache.txt")):
                r = subprocess.run(["cmake", "-S", ROOT, "-B", a.build_dir, "-G", "Ninja"], capture_output=True, text=True)
                if r.returncode != 0:
                    die("configuring the build failed: %s" % r.stderr.strip()[-300:])
            r = subprocess.run(["cmake", "--build", a.build_dir, "--target"] + needed, capture_output=True, text=True)
            if r.returncode != 0:
                die("building failed: %s" % (r.stdout + r.stderr).strip()[-300:])
        for n in needed:
            if not os.access(os.path.join(a.build_dir, n), os.X_OK):
                die("no %s in %s (build it, or leave out --no-build)" % (n, a.build_dir))
    os.makedirs(os.path.join(out, "games"), exist_ok=True)
    check_previous(out, configs)
    binaries = binary_fingerprints(a.build_dir, needed) if not a.scheduler else None
    k = a.jobs or default_jobs(configs)
    commit, dirty = git_commit()
    batch = {"tool": "batch", "format": FORMAT, "commit": commit, "commit_dirty": dirty,
             "server": {"binary": binary, "share": a.server_share, "version": None},
             "started": datetime.datetime.now().isoformat(timespec="seconds"), "finished": None,
             "wall_seconds": None, "jobs": k, "machine": machine(), "seeds": seeds, "configs": configs,
             "binaries": binaries,
             "games": [], "scheduler": a.scheduler}
    records = {}
    jobs = []
    for i, seed in enumerate(seeds):  # seed by seed, so that the two configurations of a seed run close together
        for c in configs:
            gc = game_config(c, i)
            rec = read_json(os.path.join(out, "games", game_dir_name(c["label"], seed), "game.json"))
            if rec and rec.get("status") == "done":
                if c.get("scenario_set") and rec.get("scenario") != gc["scenario_file"]:
                    die("%s played %s on seed %d, where this run plays %s (another --seed?); give another --out" % (
                        os.path.join(out, rec.get("dir") or ""), rec.get("scenario"), seed, gc["scenario_file"]))
                records[(c["label"], seed)] = rec
            else:
                jobs.append({"config": gc, "seed": seed})
    check_binaries(out, binaries, records)
    write_json(os.path.join(out, "batch.json"), dict(batch, games=list(records.values())))
    if records:
        print("batch: %d game(s) already done in %s; playing the other %d" % (len(records), out, len(jobs)),
              file=sys.stderr)
    common = {"server": a.server, "server_share": a.server_share,
              "build_dir": os.path.abspath(a.build_dir) if a.build_given or not a.scheduler else None,
              "no_build": True}
    progress = Progress(len(jobs))
    stop = Stop()
    registry = Registry()
    t0 = time.monotonic()
    interrupted = False
    old = signal.signal(signal.SIGTERM, interrupt)
    try:
        if a.scheduler:
            stream = run_cluster(jobs, common, "batch-stop-%d-%d" % (os.getpid(), int(time.time())), a.scheduler,
                                 security_from(a), a.retries, stop)
        else:
            stream = run_local(jobs, k, out, common, stop, registry, a.retries)
        for job, res, attempts in stream:
            if res["status"] == "stopped":
                continue
            rec = store_result(out, job, res, attempts)
            records[(job["config"]["label"], job["seed"])] = rec
            if res.get("server_version"):
                batch["server"]["version"] = res["server_version"]
            progress.update(done=res["status"] == "done", failed=res["status"] != "done")
    except KeyboardInterrupt:
        interrupted = True
        stop.set()
        progress.close()
        print("batch: interrupted; stopping every server and player it started", file=sys.stderr)
        stop_everything(registry, out)
    finally:
        signal.signal(signal.SIGTERM, old)
    progress.close()
    batch["games"] = [records[k_] for k_ in sorted(records, key=lambda x: (x[1], [c["label"] for c in configs].index(x[0])))]
    batch["finished"] = datetime.datetime.now().isoformat(timespec="seconds")
    batch["wall_seconds"] = round(time.monotonic() - t0, 1)
    if batch["server"]["version"] is None:
        versions = [r.get("server_version") for r in records.values() if r.get("server_version")]
        batch["server"]["version"] = versions[0] if versions else None
    if interrupted:
        write_json(os.path.join(out, "batch.json"), batch)
        print("batch: %d game(s) done are kept in %s; the same command goes on with the others" % (
            sum(1 for r in records.values() if r["status"] == "done"), out), file=sys.stderr)
        return 130
    text = finish(batch, out)
    sys.stdout.write(text)
    print("batch: wrote %s" % ", ".join(os.path.join(out, n) for n in ("batch.json", "batch.txt", "batch.html")))
    failed = sum(1 for r in records.values() if r["status"] != "done")
    return 1 if failed else 0
