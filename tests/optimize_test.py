"""tools/optimize against a stand-in objective (no server): the loop, its seed, resuming a run,
its usage errors, the motion file it writes (loaded by the real agent), and its page in headless
Chromium (skipped without Chromium, except under CI=true, where that fails)."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
OPTIMIZE = os.path.join(ROOT, "tools", "optimize")
sys.path.insert(0, HERE)
from replay_browser_test import Elements as Page, chromium_command, find_chromium  # noqa: E402

PARAMS = {"parameters": [
    {"name": "hip", "motion": "Walk", "frame": 1, "joint": "lle3", "field": "target", "min": 40, "max": 60,
     "also": [{"motion": "Walk", "frame": 3, "joint": "rle3", "field": "target"}]},
    {"name": "steer", "motion": "Walk", "frame": "every", "joint": "lle6", "nth": 1, "field": "target",
     "min": 0, "max": 5, "also": [{"motion": "Walk", "frame": "every", "joint": "rle6", "nth": 1, "field": "target",
                                   "scale": -1}]},
    {"name": "kick_end", "motion": "SteadyKickRight", "frame": 0, "field": "to", "min": 5, "max": 20},
    {"name": "speed", "motion": "Walk", "field": "end_limit", "variant": 1, "min": 25, "max": 35},
]}
STAND_IN = "-(p['hip'] - 47) ** 2 - (p['steer'] - 1) ** 2 - abs(p['kick_end'] - 12) - abs(p['speed'] - 32)"


class Temp(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.params = os.path.join(self.tmp.name, "params.json")
        with open(self.params, "w") as f:
            json.dump(PARAMS, f)

    def tearDown(self):
        self.tmp.cleanup()

    def optimize(self, out, *args, stand_in=STAND_IN):
        cmd = [OPTIMIZE, "--params=" + self.params, "--out=" + os.path.join(self.tmp.name, out),
               "--build-dir=" + BUILD] + (["--stand-in=" + stand_in] if stand_in else []) + list(args)
        return subprocess.run(cmd, capture_output=True, text=True, timeout=120)

    def report(self, out):
        with open(os.path.join(self.tmp.name, out, "report.json")) as f:
            return json.load(f)


class Loop(Temp):
    def test_a_seed_gives_the_same_run_and_a_resumed_run_is_the_same_run(self):
        whole = self.optimize("whole", "--generations=6", "--seed=5")
        self.assertEqual(whole.returncode, 0, whole.stderr)
        lines = [l for l in self.optimize("again", "--generations=6", "--seed=5").stdout.split("\n") if l]
        self.assertEqual(self.report("whole")["history"], self.report("again")["history"])
        # Three generations, then the same command with six: it goes on, and ends as the whole run.
        first = self.optimize("resumed", "--generations=3", "--seed=5")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(len(self.report("resumed")["history"]), 3)
        second = self.optimize("resumed", "--generations=6", "--seed=5")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("going on in", second.stderr)
        self.assertEqual(self.report("resumed")["history"], self.report("whole")["history"])
        self.assertEqual(self.report("resumed")["chosen"], self.report("whole")["chosen"])
        # Another seed: other candidates.
        self.optimize("other", "--generations=6", "--seed=6")
        self.assertNotEqual(self.report("other")["history"], self.report("whole")["history"])
        self.assertTrue(any(l.startswith("Optimize: 6 generations") for l in lines), lines)

    def test_a_folder_in_use_by_another_run_is_refused(self):
        import fcntl
        folder = os.path.join(self.tmp.name, "busy")
        os.makedirs(folder)
        with open(os.path.join(folder, "lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # as a run under way holds it
            res = self.optimize("busy", "--generations=2")
            self.assertEqual(res.returncode, 2, res.stderr)
            self.assertIn("optimize: another run is using ", res.stderr)
            self.assertFalse(os.path.exists(os.path.join(folder, "state.pickle")))
        res = self.optimize("busy", "--generations=2")
        self.assertEqual(res.returncode, 0, res.stderr)

    def test_progress_lines_and_the_best_values_come_near_the_optimum(self):
        res = self.optimize("run", "--generations=25", "--seed=2")
        self.assertEqual(res.returncode, 0, res.stderr)
        progress = [l for l in res.stdout.split("\n") if l.startswith("optimize: generation ")]
        self.assertEqual(len(progress), 25)
        self.assertRegex(progress[0], r"^optimize: generation 1/25: best -?[0-9.]+, mean -?[0-9.]+; "
                                      r"best so far -?[0-9.]+ \(generation 1\); [0-9]+ s$")
        r = self.report("run")
        chosen = dict(zip(r["parameters"], r["chosen"]["values"]))
        self.assertAlmostEqual(chosen["hip"], 47, delta=1.0)
        self.assertAlmostEqual(chosen["steer"], 1, delta=0.5)
        self.assertEqual(chosen["kick_end"], round(chosen["kick_end"]))  # a frame's end is a whole count
        self.assertAlmostEqual(chosen["kick_end"], 12, delta=3)
        # The best scores never get worse than the start values'.
        self.assertGreater(r["chosen"]["fresh_score"], r["start"]["fresh_score"])

    def test_the_best_motion_file_loads_in_the_agent_with_its_values(self):
        res = self.optimize("run", "--generations=4", "--seed=1")
        self.assertEqual(res.returncode, 0, res.stderr)
        best = os.path.join(self.tmp.name, "run", "best.motions")
        with open(best) as f:
            text = f.read()
        self.assertEqual(text.count("\nmotion "), 2, text[:200])  # only the tables it tunes
        dump = subprocess.run([os.path.join(BUILD, "agent"), "--motions=" + best, "--dump-motions"],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(dump.returncode, 0, dump.stderr)
        chosen = dict(zip(self.report("run")["parameters"], self.report("run")["chosen"]["values"]))
        walk = dump.stdout[dump.stdout.index("motion Walk\n"):]
        self.assertIn("every lle6 %s 0.005 side if positive\n" % format_value(chosen["steer"]), walk)
        self.assertIn("row lle3 %s 0.01 side\n" % format_value(chosen["hip"]), walk[walk.index("frame 3 5"):])
        # The tied places: the same value, and its negative where the scale is -1.
        self.assertIn("row rle3 %s 0.01 side\n" % format_value(chosen["hip"]), walk[walk.index("frame 9 11"):])
        self.assertIn("every rle6 %s 0.005 side if positive\n" % format_value(-chosen["steer"]), walk)
        self.assertIn("variant any mirror no params none line \"\" end raise 10 %s no 0\n"
                      % format_value(chosen["speed"]), walk)
        kick = dump.stdout[dump.stdout.index("motion SteadyKickRight\n"):]
        self.assertIn("\nframe 0 %d" % chosen["kick_end"], kick)


def format_value(v):
    return ("%.6f" % v).rstrip("0").rstrip(".")


class Games(Temp):
    def test_candidates_play_games_with_their_tables(self):
        # The batch tool's stand-in server (tests/fake_server.py): the practice peer on the agent port.
        # The run's folder is given relative to the working folder: the games run in folders
        # of their own, and must still find the candidate's tables.
        res = subprocess.run([OPTIMIZE, "--params=" + self.params, "--out=g",
                              "--build-dir=" + BUILD, "--no-build", "--server=" + os.path.join(HERE, "fake_server.py"),
                              "--server-share=" + os.path.join(HERE, "data", "fake_server_share"),
                              "--game=--seconds=4 --no-beam-noise --agent-args=--style=match", "--objective=goals",
                              "--generations=1", "--population=4", "--trials=1", "--rescore=1", "--rescore-trials=1",
                              "--jobs=2"],
                             capture_output=True, text=True, timeout=240, cwd=self.tmp.name,
                             env=dict(os.environ, FAKE_PEER=os.path.abspath(os.path.join(BUILD, "practice-peer"))))
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertNotIn("trials failed", res.stderr)
        reports = []
        for root, _, files in os.walk(os.path.join(self.tmp.name, "g", "gen-001")):
            if "report.json" in files:
                with open(os.path.join(root, "report.json")) as f:
                    reports.append(json.load(f))
        self.assertEqual(len(reports), 4)
        for r in reports:
            options = r["settings"]["played_with"]["PELK2013"]["agent_options"]
            motions = [o for o in options if o.startswith("--motions=")]
            self.assertEqual(len(motions), 1, options)
            self.assertIn("--style=match", options)
            with open(motions[0][len("--motions="):]) as f:
                self.assertIn("motion Walk\n", f.read())

    def test_a_generation_in_which_no_trial_plays_ends_the_run(self):
        # A server that ends at once: every trial fails, and the run stops instead of scoring
        # zeros generation after generation.
        res = subprocess.run([OPTIMIZE, "--params=" + self.params, "--out=" + os.path.join(self.tmp.name, "f"),
                              "--build-dir=" + BUILD, "--no-build", "--server=/bin/false",
                              "--trial=--seconds=1 Walk", "--generations=3", "--population=4", "--trials=1",
                              "--jobs=2"], capture_output=True, text=True, timeout=120)
        self.assertEqual(res.returncode, 1, res.stderr)
        self.assertIn("optimize: all 4 trials failed (the first: the server did not start", res.stderr)
        self.assertNotIn("optimize: generation 1/3", res.stdout)


class Usage(Temp):
    def test_errors_name_the_problem_and_run_nothing(self):
        bad = os.path.join(self.tmp.name, "bad.json")
        cases = [
            ({"parameters": []}, [], "\"parameters\" must be a list of at least one parameter"),
            ({"parameters": [dict(PARAMS["parameters"][0], motion="Jump")]}, [], "no motion named 'Jump'"),
            ({"parameters": [dict(PARAMS["parameters"][0], joint="rae4")]}, [], "no such value in motion Walk"),
            ({"parameters": [dict(PARAMS["parameters"][0], min=60)]}, [], "\"min\" must be below \"max\""),
            ({"parameters": [PARAMS["parameters"][0], PARAMS["parameters"][0]]}, [], "the name hip is used twice"),
            (PARAMS, ["--objective=best"], "--objective must be walk, kick, stood or python:EXPR"),
            (PARAMS, ["--trial=--port=3 Walk"], "--trial: '--port=3' is set by the optimiser"),
            (PARAMS, ["--trial=Walk", "--trial=--track=t Walk"], "--trial: '--track=t' is set by the optimiser"),
            (PARAMS, ["--sigma=2"], "--sigma must be above 0 and at most 1"),
            (PARAMS, ["--bogus"], "unknown option '--bogus'"),
            ({"parameters": [dict(PARAMS["parameters"][0], also=[{"motion": "Walk", "frame": 0, "field": "to"}])]},
             [], "parameter 1 (hip), place 1 of \"also\": a window's edge cannot be tied"),
            ({"parameters": [dict(PARAMS["parameters"][0], also=[{"motion": "Walk", "frame": 3, "joint": "rae4",
                                                                  "field": "target"}])]},
             [], "place 1 of \"also\": no such value in motion Walk"),
            ({"parameters": [dict(PARAMS["parameters"][2], max=25)]}, [],
             "the range 5 to 25 would move frame 0 of SteadyKickRight past its own or a neighbour's window"),
        ]
        for params_doc, args, message in cases:
            with self.subTest(message=message):
                with open(bad, "w") as f:
                    json.dump(params_doc, f)
                cmd = [OPTIMIZE, "--params=" + bad, "--out=" + os.path.join(self.tmp.name, "u"),
                       "--build-dir=" + BUILD] + (args if any(a.startswith("--trial") for a in args)
                                                  else ["--stand-in=0"] + args)
                if any(a.startswith("--objective") for a in args):
                    cmd = [c for c in cmd if not c.startswith("--stand-in")] + ["--trial=Walk"]
                res = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
                self.assertEqual(res.returncode, 2, res.stderr)
                self.assertIn("optimize: ", res.stderr)
                self.assertIn(message, res.stderr)
        # Both ways of scoring, or neither.
        res = self.optimize("u", "--trial=Walk")
        self.assertEqual(res.returncode, 2)
        self.assertIn("one of --trial=\"ARGS\", --game=\"OPTIONS\" and --stand-in=EXPR is needed", res.stderr)
        # A folder of a run with other settings is not taken over.
        self.assertEqual(self.optimize("run", "--generations=1").returncode, 0)
        res = self.optimize("run", "--generations=2", "--sigma=0.3")
        self.assertEqual(res.returncode, 2)
        self.assertIn("holds a run of other settings", res.stderr)


@unittest.skipIf(find_chromium() is None and os.environ.get("CI") != "true",
                 "no Chromium found (set CHROMIUM or install the Debian package chromium); "
                 "the optimiser's page was not tried in a browser")
class PageInBrowser(Temp):
    def test_the_page_shows_every_generation_and_the_chosen_values(self):
        chromium = find_chromium()
        self.assertIsNotNone(chromium, "CI=true but no Chromium found")
        self.assertEqual(self.optimize("run", "--generations=7").returncode, 0)
        path = os.path.join(self.tmp.name, "run", "optimize.html")
        with open(path) as f:
            text = f.read()
        self.assertNotRegex(text, r"(src|href)=\"(https?:)?//")  # self-contained
        with tempfile.TemporaryDirectory() as profile:
            res = subprocess.run(chromium_command(chromium, profile, "--dump-dom", "file://" + path),
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stderr[-2000:])
        self.assertNotIn("Uncaught", res.stderr)
        page = Page()
        page.feed(res.stdout)
        self.assertEqual(page.root.get("data-ready"), "1")
        self.assertEqual(page.root.get("data-generations"), "7")
        self.assertEqual(page.root.get("data-points"), "7")
        self.assertEqual(page.by_id["chart"]["data-generations"], "7")
        best = [float(v) for v in page.by_id["chart"]["data-best"].split()]
        self.assertEqual(best, [float("%.6g" % h["best"]) for h in self.report("run")["history"]])


if __name__ == "__main__":
    unittest.main()
