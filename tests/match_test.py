"""tools/match: its measures on hand-made stretches, and whole runs against a fake monitor port
that replays a recorded game (build/sim-monitor between them, as in use)."""
import csv
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from fake_monitor import FakeMonitor, load_frames  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
MATCH = os.path.join(ROOT, "tools", "match")


sys.path.insert(0, os.path.join(ROOT, "tools"))
import matchlib as M  # noqa: E402


def run_match(*args, timeout=120):
    return subprocess.run([sys.executable, MATCH, "--build-dir=" + BUILD] + list(args),
                          capture_output=True, text=True, timeout=timeout)


def sample(time_, robots, ball=(0.0, 0.0, 0.04), pm="PlayOn", sl=0, sr=0):
    return {"wall": time_, "t": max(time_, 0.0), "time": time_, "pm": pm, "sl": sl, "sr": sr,
            "tl": "Blue", "tr": "Red", "ball": list(ball) if ball else None,
            "robots": [dict(zip(("side", "unum", "x", "y", "z", "heading", "upz"), r)) for r in robots]}


class Measures(unittest.TestCase):
    def test_falls_need_more_than_half_a_second_down(self):
        # (up axis per 0.2 s sample) -> falls as (at, recovered)
        cases = [
            ([1, 1, 0.2, 0.3, 1, 1], []),                      # 0.4 s below: a stumble
            ([1, 0.1, 0.0, 0.1, 0.6, 0.9, 1], [(0.2, 1.0)]),  # down 0.2..0.8, standing again at 1.0
            ([1, 0.0, 0.0, 0.0, 0.0], [(0.2, None)]),          # still down at the end
            ([0.0, 0.0, 0.0, 0.0, 1, 0.0, 0.0, 0.0, 0.0], [(0.0, 0.8), (1.0, None)]),
        ]
        for ups, expected in cases:
            with self.subTest(ups=ups):
                track = [(sample(i * 0.2, []), {"upz": u}) for i, u in enumerate(ups)]
                got = [(f["at"], f["recovered"]) for f in M.falls(track)]
                self.assertEqual(len(got), len(expected))
                for (a, r), (ea, er) in zip(got, expected):
                    self.assertAlmostEqual(a, ea, places=6)
                    if er is None:
                        self.assertIsNone(r)
                    else:
                        self.assertAlmostEqual(r, er, places=6)

    def test_who_stood_near_a_second_before_a_fall(self):
        # Blue 1 at the origin falls at `at`; a teammate and an opponent stand 3 m off except in the
        # sample 1 s before the fall, where they stand `mate` and `opp` metres off.
        # (at, mate, opp) -> (mate_near, mate_dist, opp_near)
        cases = [(2.0, 0.3, 3.0, (True, 0.3, False)),
                 (2.0, 0.8, 3.0, (False, 0.8, False)),
                 (2.0, 2.0, 0.4, (False, 2.0, True)),
                 (0.0, 0.3, 0.3, (None, None, None))]  # no sample 1 s before the first
        robots = []
        for at, mate, opp, want in cases:
            with self.subTest(at=at, mate=mate, opp=opp):
                samples = []
                for i in range(21):
                    t = round(i * 0.2, 3)
                    then = abs(t - (at - 1.0)) < 1e-9
                    samples.append(sample(t, [("L", 1, 0.0, 0.0, 0.3, 0, 0.1 if t >= at else 1),
                                              ("L", 2, 0.0, mate if then else 3.0, 0.3, 0, 1),
                                              ("R", 1, opp if then else 3.0, 0.0, 0.3, 180, 1)]))
                rep = M.measure(samples, 0)
                f = rep["robots"][0]["falls"]
                self.assertEqual(len(f), 1)
                self.assertEqual((f[0]["mate_near"], f[0]["mate_dist"], f[0]["opp_near"]), want)
                robots.append(rep["robots"][0])
        self.assertEqual(M.near_lines(robots), [
            "Falls of Blue with a teammate within 0.5 m 1 s before: 1 of 3; with an opponent: 1 of 3 "
            "(1 with no sample 1 s before)"])

    def test_walked_leaves_out_placements(self):
        xs = [0.0, 0.1, 0.2, 0.3, 5.3, 5.4]  # the jump of 5 m in 0.2 s is a beam or referee move
        track = [(sample(i * 0.2, []), {"x": x, "y": 0.0}) for i, x in enumerate(xs)]
        self.assertAlmostEqual(M.walked(track), 0.4, places=6)

    def test_kicks_placements_and_closest_robot(self):
        bx = [0.0, 0.0, 0.0, 0.2, 0.4, 0.5, 0.5, 0.5, 9.0, 9.0, 9.0, 9.0]
        samples = [sample(i * 0.2, [("L", 1, -0.2, 0.0, 0.3, 0, 1), ("R", 1, 3.0, 0.0, 0.3, 180, 1)],
                          ball=(x, 0.0, 0.04)) for i, x in enumerate(bx)]
        ball = M.measure_ball(samples)
        self.assertEqual(len(ball["kicks"]), 1)  # the 8.5 m jump is a placement
        k = ball["kicks"][0]
        self.assertAlmostEqual(k["at"], 0.4, places=6)
        self.assertEqual(k["closest"], "Blue 1")
        self.assertAlmostEqual(k["closest_distance"], 0.2, places=6)
        self.assertEqual(k["to"], [0.5, 0.0])
        self.assertAlmostEqual(ball["path"], 0.5, places=6)
        self.assertAlmostEqual(ball["net"], 9.0, places=6)

    def test_slow_roll_is_no_kick(self):
        # 0.28 m in 2 s, then further only after more than 2 s
        samples = [sample(i * 0.2, [], ball=(i * 0.014, 0, 0.04)) for i in range(30)]
        self.assertEqual(M.measure_ball(samples)["kicks"], [])

    def test_goal_names_team_and_last_kick(self):
        samples = [sample(0.0, [("L", 2, 13.0, 0.0, 0.3, 0, 1)], ball=(13.2, 0, 0.04)),
                   sample(0.2, [("L", 2, 13.0, 0.0, 0.3, 0, 1)], ball=(13.8, 0, 0.04)),
                   sample(0.4, [("L", 2, 13.0, 0.0, 0.3, 0, 1)], ball=(14.6, 0, 0.04)),
                   sample(0.6, [("L", 2, 13.0, 0.0, 0.3, 0, 1)], ball=(15.2, 0, 0.04), pm="Goal_Left", sl=1)]
        rep = M.measure(samples, 0)
        self.assertEqual(rep["goals"], [{"at": 0.6, "side": "L", "team": "Blue", "score": [1, 0],
                                         "last_kick": "Blue 2"}])
        self.assertEqual(rep["score"], {"left": 1, "right": 0})

    def test_start_against_beam_target_and_localisation_from_trace(self):
        # Right side: its beam (-3, 1, 0) in its own frame is (3, -1) facing -x in the server's.
        lines = [{"gt": 0, "side": "R", "x": 0, "y": 0, "bd": 0, "beam": "(beam -3 1 0)", "fall": "FALL_NONE"}]
        errors = [0.1, 0.2, 0.3, 0.4, 0.5]
        for i, e in enumerate(errors):
            # believed x is e too far toward its own goal (+x in the server frame), heading 2*i off
            lines.append({"gt": 0.2 * (i + 1), "side": "R", "x": -(3.0 + e), "y": 1.0, "bd": 2.0 * i,
                          "fall": "FALL_NONE"})
        lines.append({"gt": 1.2, "side": "R", "x": 0, "y": 0, "bd": 0, "fall": "FALL_FRONT"})
        trace = M.Trace(lines)
        before = sample(-1.0, [("R", 4, 3.05, -1.0, 0.38, 179.0, 1)], pm="BeforeKickOff")
        play = [sample(0.2 * (i + 1), [("R", 4, 3.0, -1.0, 0.35, 180.0, 1)]) for i in range(6)]
        rep = M.measure([before] + play, 1, {"R4": trace})
        r = rep["robots"][0]
        self.assertEqual(r["start"]["target"], {"x": 3.0, "y": -1.0, "heading": -180.0})
        self.assertAlmostEqual(r["start"]["distance"], 0.05, places=6)
        self.assertAlmostEqual(r["start"]["heading_off"], -1.0, places=6)
        loc = r["localisation"]
        self.assertEqual(loc["samples"], 5)  # the fallen cycle is left out
        self.assertAlmostEqual(loc["position_median"], 0.3, places=6)
        self.assertAlmostEqual(loc["position_p90"], 0.46, places=6)
        self.assertAlmostEqual(loc["heading_median"], 4.0, places=6)
        self.assertAlmostEqual(loc["heading_p90"], 7.2, places=6)

    def test_traces_are_found_by_team_and_number(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "Red-4.trace"), "w") as f:
                f.write(json.dumps({"gt": 0.2, "side": "R", "x": -3, "y": 1, "bd": 0}) + "\n")
                f.write('{"gt": 0.4, "side": "R", "x": -3')  # cut when the agent stopped
            samples = [sample(0.2, [("R", 4, 3.0, -1.0, 0.35, 180.0, 1), ("L", 4, -3.0, 1.0, 0.35, 0.0, 1)])]
            traces = M.load_traces(d, samples)
        self.assertEqual(sorted(traces), ["R4"])
        self.assertEqual(len(traces["R4"].lines), 1)
        self.assertEqual(M.belief(traces["R4"], "R", 0.21), (3.0, -1.0, -180.0))
        self.assertIsNone(M.belief(traces["R4"], "R", 0.3))  # no trace line within 0.03 s

    def test_set_plays_and_how_they_ended(self):
        modes = (["KickOff_Left"] * 3 + ["PlayOn"] * 5 + ["KickIn_Right"] * 76 + ["PlayOn"] * 2 +
                 ["corner_kick_left"] * 10 + ["PlayOn"] * 2 + ["goal_kick_right"] * 4 + ["GameOver"])
        play = [sample(i * 0.2, [], pm=m) for i, m in enumerate(modes)]
        got = M.measure_set_plays(play, 15.0, resumed_at=[(3 + 5 + 76 + 2 + 8) * 0.2])
        self.assertEqual([(p["mode"], p["side"], p["team"], p["ended"]) for p in got],
                         [("KickOff_Left", "L", "Blue", "taken"), ("KickIn_Right", "R", "Red", "drop_ball"),
                          ("corner_kick_left", "L", "Blue", "resumed"), ("goal_kick_right", "R", "Red", "cut")])
        self.assertEqual([p["kind"] for p in got], ["kick_off", "kick_in", "corner_kick", "goal_kick"])
        self.assertAlmostEqual(got[1]["duration"], 15.2, places=6)

    def test_grid_coverage(self):
        full = [sample(i * 0.04, []) for i in range(126)]          # 0 .. 5.0 s, a frame every 0.04 s
        self.assertEqual(M.grid_coverage(full[::5], 0.2), {"interval": 0.2, "expected": 26, "got": 26})
        sparse = [s for i, s in enumerate(full[::5]) if i % 3 == 0]  # every third grid point
        self.assertEqual(M.grid_coverage(sparse, 0.2)["got"], 9)

    def test_scenario_success(self):
        goal = [{"at": 12.0, "side": "L"}]
        play = [sample(10.0 + i * 0.2, []) for i in range(101)]  # kick-off at 10 s, 20 s played
        cases = [({"kind": "goal", "side": "left", "within": 5}, goal, True, 2.0),
                 ({"kind": "goal", "side": "left", "within": 1}, goal, False, None),
                 ({"kind": "goal", "side": "right", "within": 30}, goal, False, None),
                 ({"kind": "keep_out", "side": "right", "within": 20}, goal, False, 2.0),
                 ({"kind": "keep_out", "side": "left", "within": 20}, goal, True, None),
                 ({"kind": "keep_out", "side": "left", "within": 25}, [], False, None)]  # not played so long
        for succ, goals, ok, at in cases:
            with self.subTest(succ=succ):
                sc = M.check_scenario({"success": succ})
                got = M.measure_scenario(sc, play, goals, [])
                self.assertEqual((got["success"], got["at"]), (ok, at))
        sp = [{"mode": "KickIn_Left", "side": "L", "at": 13.0, "duration": 3.0, "ended": "taken"}]
        for within, ok in ((8, True), (5, False)):
            sc = M.check_scenario({"success": {"kind": "set_play_taken", "side": "left", "within": within}})
            self.assertEqual(M.measure_scenario(sc, play, [], sp)["success"], ok)

    def test_scenario_files_are_checked_and_placed(self):
        good = {"name": "shot", "placements": [
            {"at": "before", "robots": [{"team": "left", "unum": 5, "pos": [10, 1], "heading": 0}]},
            {"at": 2.5, "ball": {"pos": [11, 1], "vel": [1, 0, 0]}, "play_mode": "PlayOn"}],
            "success": {"kind": "goal", "side": "left", "within": 20}}
        sc = M.check_scenario(good)
        robots = [{"side": "L", "unum": 5, "type": 1}]
        self.assertEqual(M.placement_commands(sc["placements"][0], robots),
                         ["(agent (unum 5) (team Left) (move 10 1 0.38664 -90))"])
        self.assertEqual(M.placement_commands(sc["placements"][1], robots),
                         ["(ball (pos 11 1 0.042) (vel 1 0 0))", "(playMode PlayOn)"])
        bad = [({"placements": [{"at": -1}]}, "at must be"),
               ({"placements": [{"ball": {"pos": [1]}}]}, "ball pos must be 2 numbers"),
               ({"placements": [{"robots": [{"team": "blue", "unum": 1, "pos": [0, 0]}]}]}, "team left or right"),
               ({"placements": [{"play_mode": "PlayOn)(x"}]}, "play_mode must be"),
               ({"success": {"kind": "win"}}, "success.kind"),
               ({"success": {"kind": "goal"}}, "success.side"),
               ({"extra": 1}, "unknown key")]
        for d, message in bad:
            with self.subTest(d=d):
                with self.assertRaises(M.MatchError) as e:
                    M.check_scenario(d)
                self.assertIn(message, str(e.exception))

    def test_percentile_and_clock(self):
        for values, q, expected in [([5], 90, 5), ([1, 2], 50, 1.5), ([4, 1, 3, 2], 90, 3.7), ([0, 10], 0, 0)]:
            self.assertAlmostEqual(M.percentile(values, q), expected, places=9)
        samples = [{"wall": w, "t": t} for w, t in [(10.0, 0), (11.5, 0), (12.0, 0.0), (12.5, 0.5)]]
        M.add_clock(samples, 2)
        self.assertEqual([s["time"] for s in samples], [-2.0, -0.5, 0.0, 0.5])


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class RecordedGame(unittest.TestCase):
    """One measured run of the recorded game, shared by the checks of its outputs."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "out")
        cls.fake = FakeMonitor(period=0.02)
        cls.result = run_match("--monitor-port=%d" % cls.fake.port, "--seconds=25", "--settle=0.3",
                               "--out=" + cls.out)
        cls.fake.close()
        with open(os.path.join(cls.out, "report.json")) as f:
            cls.report = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def robot(self, key):
        return next(r for r in self.report["robots"] if r["key"] == key)

    def test_plays_and_prints_the_summary(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(self.fake.commands[0], "(playMode PlayOn)")
        self.assertNotIn("(playMode PlayOn)", self.fake.commands[1:])  # no --resume-after
        with open(os.path.join(self.out, "report.txt")) as f:
            text = f.read()
        self.assertIn(text, self.result.stdout)
        self.assertTrue(text.startswith("Game: PELK2013 (left) 1 : 0 Red (right)\n"), text)

    def test_figures_of_the_recorded_game(self):
        rep = self.report
        self.assertEqual([r["key"] for r in rep["robots"]], ["L1", "L2", "R1", "R2"])
        self.assertEqual([r["team"] for r in rep["robots"]], ["PELK2013", "PELK2013", "Red", "Red"])
        self.assertGreaterEqual(rep["run"]["game_seconds"], 25.0)
        self.assertLess(rep["run"]["game_seconds"], 25.5)
        # Beamed to (-2, 1), (-2, -1) and, right side, (2, -1), (2, 1); standing still before kick-off.
        for key, x, y in [("L1", -2, 1), ("L2", -2, -1), ("R1", 2, -1), ("R2", 2, 1)]:
            st = self.robot(key)["start"]
            self.assertAlmostEqual(st["x"], x, delta=0.01)
            self.assertAlmostEqual(st["y"], y, delta=0.01)
        # Red 2 fell on its own at 6.0 s and stood at 10.4; PELK2013 2, dropped by the trainer,
        # lay from 6.8 s; PELK2013 1 fell at 19.6 s and was still down at the end.
        r2 = self.robot("R2")["falls"][0]
        self.assertAlmostEqual(r2["at"], 6.0, delta=0.25)
        self.assertAlmostEqual(r2["recovered"], 10.4, delta=0.25)
        self.assertAlmostEqual(self.robot("L2")["falls"][0]["at"], 6.8, delta=0.25)
        l1 = self.robot("L1")["falls"]
        self.assertEqual(len(l1), 1)
        self.assertAlmostEqual(l1[0]["at"], 19.6, delta=0.25)
        self.assertIsNone(l1[0]["recovered"])
        self.assertAlmostEqual(self.robot("L1")["time_lying"], 25.0 - 19.6, delta=0.3)
        # The goal: the trainer's ball rolled in at 22.5 s.
        goals = self.report["goals"]
        self.assertEqual(len(goals), 1)
        self.assertEqual((goals[0]["team"], goals[0]["score"]), ("PELK2013", [1, 0]))
        self.assertAlmostEqual(goals[0]["at"], 22.5, delta=0.25)
        # The ball: pushed off the centre spot at about 9.4 s, then the trainer's pass at 11.0 s.
        kicks = self.report["ball"]["kicks"]
        self.assertGreaterEqual(len(kicks), 2)
        self.assertAlmostEqual(kicks[0]["at"], 9.4, delta=0.5)
        self.assertIn(kicks[0]["closest"], ("PELK2013 1", "Red 1"))
        for r in self.report["robots"]:
            self.assertIsNone(r["localisation"])  # no traces

    def test_samples_csv_has_a_row_per_robot_and_sample(self):
        with open(os.path.join(self.out, "samples.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(list(rows[0].keys()), M.CSV_FIELDS)
        robots = sum(1 for r in rows if r["side"])
        self.assertGreater(robots, 4 * 120)
        self.assertTrue([r for r in rows if r["pm"] == "KickIn_Right"])
        # From the kick-off on, all four robots are in every sample.
        in_play_rows = [r for r in rows if r["pm"] != "BeforeKickOff"]
        self.assertEqual(len(in_play_rows), 4 * self.report["run"]["samples_in_play"])

    def test_replay_is_one_self_contained_file(self):
        with open(os.path.join(self.out, "replay.html")) as f:
            page = f.read()
        for ref in ("<link", "src=", "@import", "url(", "href="):
            self.assertNotIn(ref, page)
        self.assertNotIn("/*REPLAY_DATA*/null", page)
        self.assertIn('"teams":{"left":"PELK2013","right":"Red"}', page)


class WithOut(unittest.TestCase):
    """A fresh output folder per test."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.out = os.path.join(self.tmp.name, "out")


class Runs(WithOut):

    def test_kickoff_commands(self):
        for option, command in [("playon", "(playMode PlayOn)"), ("left", "(kickOff Left)"),
                                ("right", "(kickOff Right)")]:
            with self.subTest(option=option):
                fake = FakeMonitor(period=0.01)
                res = run_match("--monitor-port=%d" % fake.port, "--seconds=1", "--settle=0",
                                "--kickoff=" + option, "--out=" + self.out)
                fake.close()
                self.assertEqual(res.returncode, 0, res.stderr)
                self.assertEqual([c for c in fake.commands if c != "(reqfullstate)"][0], command)

    def test_resume_after_ends_the_kick_in(self):
        # The recorded kick-in (right) lasts from 16.1 s to 19.0 s of game time.
        fake = FakeMonitor(period=0.02)
        res = run_match("--monitor-port=%d" % fake.port, "--seconds=18", "--settle=0", "--resume-after=1",
                        "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual([c for c in fake.commands if c != "(reqfullstate)"], ["(playMode PlayOn)"] * 2)
        with open(os.path.join(self.out, "report.json")) as f:
            self.assertEqual(json.load(f)["settings"]["resumed"], 1)

    def test_server_closing_ends_the_game_with_outputs(self):
        fake = FakeMonitor(frames=load_frames()[:120], period=0.01)
        res = run_match("--monitor-port=%d" % fake.port, "--seconds=100", "--settle=0", "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 1)
        self.assertIn("the server closed the connection", res.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.out, "replay.html")))


class FastStream(WithOut):
    """A server in sync mode sends its frames much faster than real time: change frames, node for
    node in the order of the last full one. Replayed as fast as the connection takes them."""

    def test_every_grid_sample_from_the_change_frames(self):
        frames = load_frames("monitor_sync_stream.bin.gz")
        fake = FakeMonitor(frames=frames, period=0)
        res = run_match("--monitor-port=%d" % fake.port, "--seconds=5", "--settle=0.1", "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(fake.commands, ["(playMode PlayOn)"])  # no full frame asked for
        with open(os.path.join(self.out, "report.json")) as f:
            rep = json.load(f)
        self.assertEqual(rep["run"]["grid"], {"interval": 0.2, "expected": 26, "got": 26})
        self.assertIn("Samples on the 0.20 s grid after the kick-off: 26 of 26", res.stdout)
        self.assertGreater(rep["run"]["game_per_wall"], 5)
        # The robot's pose follows the change frames: it walks off its beam point.
        robot = rep["robots"][0]
        self.assertEqual((robot["key"], robot["team"]), ("L5", "PELK2013"))
        self.assertGreater(robot["walked"], 0.3)

    def test_two_halves(self):
        # The referee's half-time at 2 s (the mode goes back to BeforeKickOff), its game over at 4 s.
        frames = load_frames("monitor_sync_stream.bin.gz")
        out, half = [], None
        for f in frames:
            t = float(f.split("(time ", 1)[1].split(")", 1)[0]) if "(time " in f[:200] else None
            if t is not None and half is None and t >= 2.0:
                f = f.replace("(time ", "(play_mode 0)(time ", 1)
                half = t
            elif t is not None and half is not None and abs(t - half - 0.2) < 0.01:
                f = f.replace("(time ", "(play_mode 3)(time ", 1)
            elif t is not None and t >= 4.0:
                out.append(f.replace("(time ", "(play_mode 12)(time ", 1))
                break
            out.append(f)
        fake = FakeMonitor(frames=out, period=0.005)
        res = run_match("--monitor-port=%d" % fake.port, "--halves=2", "--kickoff=left", "--settle=0.1",
                        "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual([c for c in fake.commands], ["(kickOff Left)", "(kickOff Right)"])
        self.assertIn("match: half-time at 2.0 s; the second half kicks off", res.stdout)
        with open(os.path.join(self.out, "report.json")) as f:
            rep = json.load(f)
        self.assertAlmostEqual(rep["run"]["game_seconds"], 4.0, delta=0.05)
        self.assertEqual(rep["settings"]["halves"], 2)

    def test_scenario_placements_are_sent_in_time(self):
        scenario = os.path.join(self.tmp.name, "s.json")
        with open(scenario, "w") as f:
            json.dump({"placements": [
                {"at": "before", "robots": [{"team": "left", "unum": 5, "pos": [-1, 0], "heading": 0}]},
                {"at": 1.0, "ball": {"pos": [3, 2], "vel": [0, 0, 0]}}],
                "success": {"kind": "keep_out", "side": "left", "within": 3}}, f)
        fake = FakeMonitor(frames=load_frames("monitor_sync_stream.bin.gz"), period=0.005)
        res = run_match("--monitor-port=%d" % fake.port, "--seconds=3", "--settle=0.1", "--scenario=" + scenario,
                        "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(fake.commands, ["(agent (unum 5) (team Left) (move -1 0 0.35 -90))", "(playMode PlayOn)",
                                         "(ball (pos 3 2 0.042) (vel 0 0 0))"])
        with open(os.path.join(self.out, "report.json")) as f:
            rep = json.load(f)
        self.assertEqual(rep["scenario"]["success"], True)
        self.assertIn("Scenario  (keep_out left within 3 s): success", res.stdout)


class TeamOptions(WithOut):
    def test_options_reach_the_launcher_and_the_report(self):
        peer = subprocess.Popen([os.path.join(BUILD, "practice-peer"), "--port=0", "--quiet"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (peer.terminate(), peer.wait(), peer.stdout.close()))
        port = int(peer.stdout.readline().rsplit(":", 1)[1].split()[0])
        fake = FakeMonitor(period=0.01)  # the recorded game has PELK2013 1 on the field
        res = run_match("--monitor-port=%d" % fake.port, "--port=%d" % port, "--unums=1", "--settle=0.2",
                        "--seconds=1", "--no-build", "--sync", "--types=1:3", "--agent-args=--kick-style=steady",
                        "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(os.path.join(self.out, "report.json")) as f:
            settings = json.load(f)["settings"]
        self.assertEqual(settings["played_with"], {"PELK2013": {"agent_options": ["--kick-style=steady", "--sync"],
                                                                "robot_types": "type 3 for 1"}})
        self.assertEqual((settings["sync"], settings["types"], settings["agent_args"]),
                         (True, "1:3", ["--kick-style=steady"]))
        self.assertIn("Team PELK2013 played with agent options: --kick-style=steady --sync; robot types: type 3 for 1",
                      res.stdout)


class Errors(WithOut):

    def test_nothing_on_the_monitor_port(self):
        port = closed_port()
        res = run_match("--monitor-port=%d" % port, "--out=" + self.out)
        self.assertEqual(res.returncode, 2)
        self.assertIn("match: nothing answers on the monitor port 127.0.0.1:%d" % port, res.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_team_of_the_same_name_already_on_the_field(self):
        frames = load_frames()
        start = next(i for i, f in enumerate(frames) if "(team_right Red)" in f)
        for args, side, name in [(["--players=1"], "left", "PELK2013"),
                                 (["--teamname=Blue", "--opponent=Red", "--unums=3"], "right", "Red")]:
            with self.subTest(args=args):
                fake = FakeMonitor(frames=frames, period=0.01, start=start)
                res = run_match("--monitor-port=%d" % fake.port, "--port=%d" % closed_port(),
                                "--out=" + self.out, *args)
                fake.close()
                self.assertEqual(res.returncode, 2)
                self.assertIn("match: a team named %s is already on the field (%s side)" % (name, side),
                              res.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.out, "logs")))  # nothing started

    def practice_peer(self):
        """A practice peer on a free loopback port, stopped at the test's end; its port."""
        peer = subprocess.Popen([os.path.join(BUILD, "practice-peer"), "--port=0", "--quiet"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (peer.terminate(), peer.wait(), peer.stdout.close()))
        return int(peer.stdout.readline().rsplit(":", 1)[1].split()[0])

    def test_robot_that_never_joins_is_named(self):
        port = self.practice_peer()
        fake = FakeMonitor(period=0.02)
        started = time.monotonic()
        res = run_match("--monitor-port=%d" % fake.port, "--port=%d" % port, "--unums=1,2,3",
                        "--join-timeout=2", "--no-build", "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 2, res.stderr)
        self.assertIn("match: robot PELK2013 3 never joined", res.stderr)
        self.assertLess(time.monotonic() - started, 60)
        # The players it started were stopped.
        self.assertFalse(os.path.exists(os.path.join(self.out, "logs", ".play.pid")))

    def test_silent_server_while_robots_join(self):
        # A server that stops sending frames while the robots join (one busy making 22 bodies does
        # so) is waited for until the join deadline, and then named; it used to end in a traceback.
        port = self.practice_peer()
        fake = FakeMonitor(period=0.02, silent_after=3)
        started = time.monotonic()
        res = run_match("--monitor-port=%d" % fake.port, "--port=%d" % port, "--unums=1",
                        "--join-timeout=2", "--no-build", "--out=" + self.out)
        fake.close()
        self.assertEqual(res.returncode, 2, res.stderr)
        self.assertIn("match: no monitor frame for 2 s while the robots joined", res.stderr)
        self.assertNotIn("Traceback", res.stderr)
        self.assertGreater(time.monotonic() - started, 5)  # the deadline: 2 s and 3 s per robot
        self.assertFalse(os.path.exists(os.path.join(self.out, "logs", ".play.pid")))

    def test_usage_errors(self):
        for args in (["--players=2", "--unums=1"], ["--players=12"], ["--opponent=Red"], ["--seconds=0"],
                     ["--kickoff=middle"], ["--unums=1,x"], ["--nonsense"], ["--halves=3"], ["--sync"],
                     ["--players=1", "--opponent-args=--sync"], ["--scenario=/nonexistent.json"]):
            with self.subTest(args=args):
                res = run_match("--monitor-port=%d" % closed_port(), *args)
                self.assertEqual(res.returncode, 2)
                self.assertTrue(res.stderr.startswith("match: "), res.stderr)


if __name__ == "__main__":
    unittest.main()
