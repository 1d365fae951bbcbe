"""tools/batch end to end against a stand-in server (tests/fake_server.py: the practice peer on the
agent port, a recorded sync-mode stream on the monitor port, ports of the tool's choosing): two
configurations on the same seeds, the settings each instance gets, resuming, a folder of
scenarios played one file per seed, a crashing server,
Ctrl-C, comparing two finished folders, usage errors, and the games sent to a real Dask scheduler
with two workers on loopback."""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
BATCH = os.path.join(ROOT, "tools", "batch")
FAKE = os.path.join(HERE, "fake_server.py")
SHARE = os.path.join(HERE, "data", "fake_server_share")


def env(**more):
    e = dict(os.environ, FAKE_PEER=os.path.join(BUILD, "practice-peer"))
    e.update(more)
    return e


def batch_args(out, *args):
    return [BATCH, "--out=" + out, "--server=" + FAKE, "--server-share=" + SHARE, "--build-dir=" + BUILD,
            "--no-build", "--seconds=4"] + list(args)


def run_batch(out, *args, python=sys.executable, timeout=240, **more):
    return subprocess.run([python] + batch_args(out, *args), capture_output=True, text=True, timeout=timeout,
                          env=env(**more))


def read(path):
    with open(path) as f:
        return json.load(f)


def starts(log):
    with open(log) as f:
        return [json.loads(l) for l in f]


def processes_under(folder):
    """Processes whose standard output goes into folder, or whose working folder lies in it."""
    found = []
    prefix = os.path.abspath(folder) + os.sep
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        for link in ("fd/1", "cwd"):
            try:
                target = os.readlink("/proc/%s/%s" % (pid, link))
            except OSError:
                continue
            try:
                with open("/proc/%s/stat" % pid) as f:
                    zombie = f.read().rsplit(") ", 1)[1].startswith("Z")
            except OSError:
                zombie = True
            if (target + os.sep).startswith(prefix) and not zombie:
                found.append(pid)
                break
    return found


class Temp(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.out = os.path.join(self.tmp.name, "out")
        self.log = os.path.join(self.tmp.name, "starts.log")


class TrialCommand(unittest.TestCase):
    def test_the_seed_goes_to_the_motion_trial_unless_it_names_its_own(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import batchlib

        class Server:
            agent_port, monitor_port = 3100, 3200
        for args, seed, expect in [(["--repeat=4", "Walk"], 7, "--seed=7"),
                                   (["--seed=3", "Walk"], 7, "--seed=3"),
                                   (["Walk"], None, None)]:
            c = batchlib.build_config(["--motion-trial=" + " ".join(args)])
            cmd = batchlib.trial_command(c, Server(), "/b", "/tmp", seed)
            self.assertEqual(cmd[-1], "Walk")
            self.assertEqual([a for a in cmd if a.startswith("--seed=")], [expect] if expect else [], args)


class Runs(Temp):
    def test_two_configurations_on_the_same_seeds(self):
        res = run_batch(self.out, "--games=3", "--jobs=3", "--seed=7", "--label=seed", "--no-beam-noise",
                        "--vs", "--label=steady", "--agent-args=--kick-style=steady", "--full-view", "--kickoff=auto",
                        FAKE_SERVER_LOG=self.log)
        self.assertEqual(res.returncode, 0, res.stderr)
        b = read(os.path.join(self.out, "batch.json"))
        self.assertEqual(b["seeds"], [7, 8, 9])
        self.assertEqual([c["label"] for c in b["configs"]], ["seed", "steady"])
        self.assertEqual(b["configs"][1]["agent_args"], ["--kick-style=steady"])
        self.assertEqual(sorted((g["config"], g["seed"], g["status"]) for g in b["games"]),
                         [(c, s, "done") for c in ("seed", "steady") for s in (7, 8, 9)])
        self.assertEqual(b["server"]["version"], "0.0.1")
        self.assertTrue(b["commit"])
        for g in b["games"]:
            folder = os.path.join(self.out, g["dir"])
            for name in ("game.json", "match/report.json", "match/replay.html", "server/server.log"):
                self.assertTrue(os.path.exists(os.path.join(folder, name)), name)
            self.assertGreater(g["figures"]["game_per_wall"], 0)
            self.assertGreater(g["core_seconds"], 0)
            self.assertEqual(set(g["timings"]) >= {"server_start", "join", "play", "outputs"}, True, g["timings"])
        # Every game on an instance of its own: own ports, its seed, sync mode, the view and beam noise asked for.
        seen = starts(self.log)
        self.assertEqual(len(seen), 6)
        # Ports are chosen free as each game starts, so a later game may get a port that an
        # earlier one has given back; no two instances share their pair of ports.
        for s in seen:
            self.assertNotEqual(s["agent_port"], s["monitor_port"])
        self.assertEqual(len({(s["agent_port"], s["monitor_port"]) for s in seen}), 6)
        for s in seen:
            config = "steady" if "/steady-" in s["cwd"] else "seed"
            self.assertEqual(s["seed"], s["cwd"].rsplit("-", 1)[1].split("/")[0])
            # The server's own kick-off (steady) comes with a monitor frame every cycle, so that a
            # seed replays on the same sample times.
            self.assertEqual((s["sync"], s["real_time"]), ("true", "false"))
            self.assertEqual(s["monitor_step"], "0.02" if config == "steady" else "0.2")
            self.assertEqual(s["auto_kickoff"], "true" if config == "steady" else "false")
            self.assertEqual(s["view"], "360 180" if config == "steady" else None)
            self.assertEqual(s["beam_noise"], "0.0")
        # The steady team was started with its option, the other without.
        report = read(os.path.join(self.out, "games", "steady-8", "match", "report.json"))
        self.assertEqual(report["settings"]["played_with"]["PELK2013"]["agent_options"], ["--kick-style=steady", "--sync"])
        report = read(os.path.join(self.out, "games", "seed-8", "match", "report.json"))
        self.assertEqual(report["settings"]["played_with"]["PELK2013"]["agent_options"], ["--sync"])
        with open(os.path.join(self.out, "batch.txt")) as f:
            text = f.read()
        self.assertIn(text, res.stdout)
        self.assertIn("paired by seed", text)
        self.assertTrue(os.path.exists(os.path.join(self.out, "batch.html")))
        self.assertIn("batch: 6 done, 0 failed, 0 left", res.stderr)

        # Run again: nothing to play. Lose one game's result: only that one is played.
        again = run_batch(self.out, "--games=3", "--jobs=3", "--seed=7", "--label=seed", "--no-beam-noise",
                          "--vs", "--label=steady", "--agent-args=--kick-style=steady", "--full-view", "--kickoff=auto",
                          FAKE_SERVER_LOG=self.log)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("6 game(s) already done", again.stderr)
        self.assertEqual(len(starts(self.log)), 6)
        os.remove(os.path.join(self.out, "games", "steady-9", "game.json"))
        again = run_batch(self.out, "--games=3", "--jobs=3", "--seed=7", "--label=seed", "--no-beam-noise",
                          "--vs", "--label=steady", "--agent-args=--kick-style=steady", "--full-view", "--kickoff=auto",
                          FAKE_SERVER_LOG=self.log)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(len(starts(self.log)), 7)
        self.assertTrue(starts(self.log)[-1]["cwd"].endswith("steady-9/server"))
        # Another configuration in the same folder would mix results: refused.
        other = run_batch(self.out, "--games=3", "--seed=7", "--label=other")
        self.assertEqual(other.returncode, 2)
        self.assertIn("holds a batch of other configurations", other.stderr)
        # So would the same configuration played by a rebuilt agent.
        rebuilt = os.path.join(self.tmp.name, "rebuilt")
        os.mkdir(rebuilt)
        for name in ("sim-monitor", "practice-peer"):
            os.symlink(os.path.join(BUILD, name), os.path.join(rebuilt, name))
        shutil.copy(os.path.join(BUILD, "agent"), os.path.join(rebuilt, "agent"))
        with open(os.path.join(rebuilt, "agent"), "ab") as f:
            f.write(b"rebuilt")
        other = run_batch(self.out, "--build-dir=" + rebuilt, "--games=3", "--jobs=3", "--seed=7", "--label=seed",
                          "--no-beam-noise", "--vs", "--label=steady", "--agent-args=--kick-style=steady", "--full-view",
                          "--kickoff=auto", FAKE_SERVER_LOG=self.log)
        self.assertEqual(other.returncode, 2, other.stderr)
        self.assertIn("holds games played by another build (its agent differs)", other.stderr)
        self.assertEqual(len(starts(self.log)), 7)

        # Two finished folders compared without playing again.
        second = os.path.join(self.tmp.name, "second")
        res2 = run_batch(second, "--games=2", "--seed=7", "--label=late", FAKE_SERVER_LOG=self.log)
        self.assertEqual(res2.returncode, 0, res2.stderr)
        plays = len(starts(self.log))
        cmp_out = os.path.join(self.tmp.name, "cmp")
        cmp = subprocess.run([sys.executable, BATCH, "--compare", self.out, second, "--out=" + cmp_out],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(cmp.returncode, 0, cmp.stderr)
        self.assertEqual(len(starts(self.log)), plays)
        b = read(os.path.join(cmp_out, "batch.json"))
        self.assertEqual([c["label"] for c in b["configs"]], ["seed", "late"])
        self.assertEqual(len(b["games"]), 5)
        self.assertTrue(os.path.exists(os.path.join(cmp_out, "batch.html")))


class Scenarios(Temp):
    def write(self, folder, name, data):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "w") as f:
            f.write(data if isinstance(data, str) else json.dumps(data))

    def test_a_folder_gives_each_seed_its_file_in_name_order(self):
        folder = os.path.join(self.tmp.name, "set")
        for name in ("b.json", "a.json"):
            self.write(folder, name, {"name": "from " + name, "placements": [
                {"at": "before", "robots": [{"team": "left", "unum": 5, "pos": [-14, 0], "heading": 0}]},
                {"at": 1, "ball": {"pos": [-9, 0], "vel": [-9, 0, 0]}, "play_mode": "PlayOn"}],
                "success": {"kind": "keep_out", "side": "left", "within": 3}})
        self.write(folder, "notes.txt", "not a scenario")
        res = run_batch(self.out, "--games=3", "--jobs=3", "--seed=4", "--scenario=" + folder)
        self.assertEqual(res.returncode, 0, res.stderr)
        b = read(os.path.join(self.out, "batch.json"))
        self.assertEqual(b["configs"][0]["scenario_set"]["files"], ["a.json", "b.json"])
        self.assertEqual({g["seed"]: os.path.basename(g["scenario"]) for g in b["games"]},
                         {4: "a.json", 5: "b.json", 6: "a.json"})
        for g in b["games"]:
            report = read(os.path.join(self.out, g["dir"], "match", "report.json"))
            self.assertEqual(report["settings"]["scenario"]["name"], "from " + os.path.basename(g["scenario"]))
            self.assertEqual(report["scenario"]["kind"], "keep_out")

    def test_an_empty_folder_or_a_bad_file_is_refused(self):
        empty = os.path.join(self.tmp.name, "empty")
        os.makedirs(empty)
        bad = os.path.join(self.tmp.name, "bad")
        self.write(bad, "a.json", {"placements": []})
        self.write(bad, "b.json", {"placements": [], "success": {"kind": "win"}})
        for folder, message in ((empty, "the scenario folder %s holds no scenario" % empty),
                                (bad, os.path.join(bad, "b.json") + ": success.kind must be")):
            with self.subTest(folder=folder):
                res = run_batch(self.out, "--scenario=" + folder, FAKE_SERVER_LOG=self.log)
                self.assertEqual(res.returncode, 2, res.stderr)
                self.assertIn("batch: " + message, res.stderr)
                self.assertFalse(os.path.exists(self.log))
                self.assertFalse(os.path.exists(self.out))


class Failures(Temp):
    def test_a_crashing_server_is_retried_once_and_recorded(self):
        counter = os.path.join(self.tmp.name, "count")
        # Starts 1 and 2 crash: with one job, the first game crashes twice and is recorded as failed;
        # the second game's first start (3) crashes too, and its retry (4) plays.
        res = run_batch(self.out, "--games=3", "--jobs=1", FAKE_SERVER_CRASH=counter + ":1,2,3")
        self.assertEqual(res.returncode, 1, res.stderr)
        b = read(os.path.join(self.out, "batch.json"))
        by_seed = {g["seed"]: g for g in b["games"]}
        self.assertEqual(by_seed[1]["status"], "failed")
        self.assertEqual(by_seed[1]["attempts"], 2)
        self.assertIn("the server crashed", by_seed[1]["reason"])
        self.assertEqual((by_seed[2]["status"], by_seed[2]["attempts"]), ("done", 2))
        self.assertIn("the server crashed", by_seed[2]["failures"][0])
        self.assertEqual((by_seed[3]["status"], by_seed[3]["attempts"]), ("done", 1))
        self.assertIn("batch: 2 done, 1 failed, 0 left", res.stderr)
        # The next run plays the failed game again, and only that one.
        res = run_batch(self.out, "--games=3", "--jobs=1", FAKE_SERVER_CRASH=counter + ":1,2,3")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual([g["status"] for g in read(os.path.join(self.out, "batch.json"))["games"]], ["done"] * 3)

    def test_interrupt_stops_everything_and_the_next_run_goes_on(self):
        # Slow games: 0.05 s per frame, 4 s of play take about 5 s.
        cmd = [sys.executable] + batch_args(self.out, "--games=6", "--jobs=2")
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env(FAKE_SERVER_PERIOD="0.05", FAKE_SERVER_LOG=self.log))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not (os.path.exists(self.log) and len(starts(self.log)) >= 2):
            time.sleep(0.1)
        time.sleep(1.5)  # inside the games: servers, players and monitors all run
        self.assertTrue(processes_under(self.out))
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=90)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn("batch: interrupted; stopping every server and player it started", err)
        time.sleep(0.5)
        self.assertEqual(processes_under(self.out), [])
        done_before = [g for g in read(os.path.join(self.out, "batch.json"))["games"] if g["status"] == "done"]
        self.assertLess(len(done_before), 6)
        res = run_batch(self.out, "--games=6", "--jobs=3", FAKE_SERVER_LOG=self.log)
        self.assertEqual(res.returncode, 0, res.stderr)
        b = read(os.path.join(self.out, "batch.json"))
        self.assertEqual(sorted(g["seed"] for g in b["games"] if g["status"] == "done"), [1, 2, 3, 4, 5, 6])


class Usage(Temp):
    def test_usage_errors_start_nothing(self):
        cases = [(["--games=0"], "--games must be a number from 1"),
                 (["--seed=0"], "--seed must be a number from 1 on"),
                 (["--unums=1,1"], "--unums needs different uniform numbers"),
                 (["--unums=12"], "--unums needs different uniform numbers"),
                 (["--label=a b"], "--label must be"),
                 (["--agent-args=kick"], "agent options start with --"),
                 (["--rule=RuleHalfTime"], "--rule needs NAME=VALUE"),
                 (["--label=x", "--vs", "--label=x"], "the two configurations need different labels"),
                 (["--vs", "--games=3"], "--games belongs before --vs"),
                 (["--opponent=PELK2013"], "--opponent must differ"),
                 (["--bogus"], "unknown option '--bogus'"),
                 (["--motion-trial=--port=3 Walk"], "--motion-trial: '--port=3' is set by the batch tool"),
                 (["--agent-args=--motions=/nonexistent/x.motions"],
                  "the motion file /nonexistent/x.motions does not exist")]
        for args, message in cases:
            with self.subTest(args=args):
                res = run_batch(self.out, *args, FAKE_SERVER_LOG=self.log)
                self.assertEqual(res.returncode, 2, res.stderr)
                self.assertIn("batch: " + message, res.stderr)
                self.assertFalse(os.path.exists(self.log))
        res = subprocess.run([sys.executable, BATCH, "--server=/nonexistent/rcssserver3d", "--out=" + self.out],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(res.returncode, 2)
        self.assertIn("batch: no server executable at /nonexistent/rcssserver3d", res.stderr)


def dask_python():
    """A python that has Dask's distributed: $DASK_PYTHON, this one, or the system's."""
    for p in (os.environ.get("DASK_PYTHON"), sys.executable, "/usr/bin/python3"):
        if p and subprocess.run([p, "-c", "import distributed"], capture_output=True).returncode == 0:
            return p
    return None


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


@unittest.skipIf(dask_python() is None and os.environ.get("CI") != "true",
                 "Dask's distributed is not installed (Debian: python3-distributed); the cluster path was not tried")
class Cluster(Temp):
    def test_games_go_to_the_workers(self):
        python = dask_python()
        self.assertIsNotNone(python, "CI=true but no python with Dask's distributed")
        port = free_port()
        procs = []

        def start(*cmd):
            p = subprocess.Popen([python, "-m"] + list(cmd), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=env(PYTHONPATH=os.path.join(ROOT, "tools"), FAKE_SERVER_LOG=self.log),
                                 start_new_session=True,
                                 cwd=self.tmp.name)
            procs.append(p)

        def stop_all():
            for p in procs:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            for p in procs:
                try:
                    p.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
        self.addCleanup(stop_all)
        start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", str(port), "--no-dashboard")
        address = "127.0.0.1:%d" % port
        for _ in range(2):
            start("distributed.cli.dask_worker", "tcp://" + address, "--nthreads", "2", "--no-dashboard",
                  "--host", "127.0.0.1", "--local-directory", self.tmp.name)
        # Wait until both workers have registered.
        check = ("from distributed import Client; import sys; c = Client('%s', timeout=30); "
                 "c.wait_for_workers(2, timeout=60); print(len(c.scheduler_info()['workers']))" % address)
        ready = subprocess.run([python, "-c", check], capture_output=True, text=True, timeout=120)
        self.assertEqual(ready.stdout.strip(), "2", ready.stderr)
        res = run_batch(self.out, "--games=6", "--scheduler=" + address, python=python, FAKE_SERVER_LOG=self.log)
        self.assertEqual(res.returncode, 0, res.stderr)
        b = read(os.path.join(self.out, "batch.json"))
        self.assertEqual([g["status"] for g in b["games"]], ["done"] * 6)
        self.assertEqual(len({g["worker"] for g in b["games"]}), 2, [g["worker"] for g in b["games"]])
        # The workers sent each game's files back into the batch folder.
        for g in b["games"]:
            self.assertTrue(os.path.exists(os.path.join(self.out, g["dir"], "match", "report.json")))
            self.assertTrue(os.path.exists(os.path.join(self.out, g["dir"], "match", "replay.html")))
        # Every server listened on loopback only; each game had ports of its own.
        seen = starts(self.log)
        self.assertEqual(len(seen), 6)
        self.assertEqual(len({s["agent_port"] for s in seen}), 6)


if __name__ == "__main__":
    unittest.main()
