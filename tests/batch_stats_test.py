"""tools/batchstats.py: the figures of one game, Student's t, means with intervals, paired and
Welch differences, the verdict sentences, and batch.txt."""
import copy
import json
import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import batchstats  # noqa: E402
import matchlib  # noqa: E402

FIXTURE = os.path.join(HERE, "data", "batch_two_configs.json")


def load_fixture():
    with open(FIXTURE) as f:
        return json.load(f)


def robot(side, unum, falls=0, lying=0.0, loc=None, near=None):
    """near: per fall its mate_near (true, false or None); without it the falls have no such key."""
    fl = [{"at": 1.0 + i, "recovered": None, "lying": 0} for i in range(falls)]
    if near is not None:
        fl = [dict(at=1.0 + i, recovered=None, lying=0, mate_near=m) for i, m in enumerate(near)]
    return {"key": "%s%d" % (side, unum), "side": side, "unum": unum, "team": "T" + side,
            "falls": fl, "time_lying": lying, "localisation": loc}


def report(robots, seconds=120.0, path=10.0, kicks=0, score=(0, 0), set_plays=(), scenario=None,
           grid=(600, 600), game_per_wall=1.5):
    return {"score": {"left": score[0], "right": score[1]},
            "run": {"game_seconds": seconds, "game_per_wall": game_per_wall,
                    "grid": {"interval": 0.2, "expected": grid[0], "got": grid[1]}},
            "robots": robots, "ball": {"path": path, "kicks": [{"at": i} for i in range(kicks)]},
            "set_plays": [{"side": s, "ended": e} for s, e in set_plays], "scenario": scenario}


class Figures(unittest.TestCase):
    def test_figures_of_hand_made_reports(self):
        L = lambda d: {"samples": 10, "position_median": d[0], "position_p90": d[1]}  # noqa: E731
        cases = [
            ("one team, no trace",
             report([robot("L", 5, falls=2, lying=30.0)], seconds=120, path=12.5, kicks=3, grid=(600, 590),
                    game_per_wall=2.0),
             {"ball_path": 12.5, "kicks": 3, "goals_for": 0, "goals_against": 0, "scenario_success": None,
              "falls_per_robot_minute": 1.0, "lying_share": 0.25, "loc_error_median": None, "loc_error_p90": None,
              "game_per_wall": 2.0, "grid_share": 590 / 600, "falls_crowded_share": None}),
            # Of the left team's falls whose neighbours are known, those with a teammate near.
            ("falls near a teammate",
             report([robot("L", 1, near=(True, False, None)), robot("L", 2, near=(True,)),
                     robot("R", 1, near=(True, True))]),
             {"falls_crowded_share": 2 / 3}),
            # The opponent's falls do not count; per robot of the left team and per minute.
            ("with an opponent",
             report([robot("L", 1, falls=1, lying=6.0), robot("L", 2), robot("R", 1, falls=3, lying=40.0)],
                    seconds=60, score=(2, 1)),
             {"goals_for": 2, "goals_against": 1, "falls_per_robot_minute": 0.5, "lying_share": 0.05}),
            # Robots without samples, without a trace and of the other side are left out.
            ("traces",
             report([robot("L", 1, loc=L((0.2, 0.4))), robot("L", 2, loc=L((0.3, 0.6))),
                     robot("L", 3, loc={"samples": 0}), robot("L", 4), robot("R", 1, loc=L((5.0, 9.0)))]),
             {"loc_error_median": 0.25, "loc_error_p90": 0.5}),
            ("scenario met", report([robot("L", 1)], scenario={"kind": "goal", "success": True}),
             {"scenario_success": 1}),
            ("scenario missed", report([robot("L", 1)], scenario={"kind": "goal", "success": False}),
             {"scenario_success": 0}),
            ("set plays",
             report([robot("L", 1)], set_plays=[("L", "taken"), ("L", "taken"), ("L", "drop_ball"), ("R", "taken"),
                                                ("R", "drop_ball"), ("R", "drop_ball"), ("L", "resumed"),
                                                ("R", "cut")]),
             {"set_plays_taken_for": 2, "set_plays_taken_against": 1, "set_plays_dropped_for": 1,
              "set_plays_dropped_against": 2}),
            ("no game time", report([robot("L", 1, falls=1)], seconds=0),
             {"falls_per_robot_minute": None, "lying_share": None}),
            ("motion trials, one not started",
             {"motion_trial": {"motion": "KickRight", "trials": [],
                               "total": {"trials": 5, "stood": 3, "fell": 1, "down": 0, "not_started": 1}}},
             {"trials": 5, "stood": 3, "fell": 1, "down": 0, "stood_share": 0.75, "ball_m_mean": None,
              "ball_dir_deg_mean": None, "still_s_mean": None}),
        ]
        with open(os.path.join(HERE, "data", "motion_trial_kick.json")) as f:
            cases.append(("motion-trial --json output", {"motion_trial": json.load(f)},
                          {"trials": 1, "stood": 0, "fell": 1, "down": 0, "stood_share": 0.0, "ball_m_mean": 5.931,
                           "ball_dir_deg_mean": 4.1, "still_s_mean": 0.44}))
        for name, rep, want in cases:
            with self.subTest(name):
                got = batchstats.game_figures(rep)
                for k, v in want.items():
                    if v is None:
                        self.assertIsNone(got[k], k)
                    else:
                        self.assertAlmostEqual(got[k], v, places=9, msg=k)

    def test_every_figure_of_a_measured_game(self):
        # 20 s of one robot sampled every 0.2 s: it lies from 6 to 9 s and the ball is kicked 1 m at 3 s.
        samples = []
        for i in range(101):
            t = i * 0.2
            bx = 0.0 if t < 3.0 else min(1.0, (t - 3.0) * 2.0)
            upz = 0.1 if 6.0 <= t < 9.0 else 1.0
            samples.append({"wall": t / 2, "t": t, "pm": "PlayOn", "sl": 0, "sr": 0, "tl": "PELK2013", "tr": "",
                            "ball": [bx, 0.0, 0.04],
                            "robots": [{"side": "L", "unum": 5, "x": -1, "y": 0, "z": 0.35, "heading": 0, "upz": upz}]})
        kickoff = matchlib.add_clock(samples, 0)
        rep = matchlib.measure(samples, kickoff)
        got = batchstats.game_figures(json.loads(json.dumps(rep)))
        self.assertEqual(set(got), {f["key"] for f in batchstats.FIGURES if f["kind"] == "game"})
        self.assertAlmostEqual(got["ball_path"], 1.0, places=3)
        self.assertEqual(got["kicks"], 1)
        self.assertAlmostEqual(got["falls_per_robot_minute"], 1 / (20 / 60), places=6)
        self.assertAlmostEqual(got["lying_share"], 3.0 / 20, places=2)
        self.assertEqual(got["falls_crowded_share"], 0.0)  # alone on the field
        self.assertAlmostEqual(got["game_per_wall"], 2.0, places=3)
        self.assertEqual(got["grid_share"], 1.0)
        self.assertIsNone(got["loc_error_median"])
        self.assertIsNone(got["scenario_success"])


def diff(method, value, lo, hi, n=50, n_a=6, n_b=5):
    return {"method": method, "n": n, "n_a": n_a, "n_b": n_b, "diff": value, "lo": lo, "hi": hi,
            "half": (hi - lo) / 2}


class Stats(unittest.TestCase):
    def test_t_quantiles(self):
        for p, df, want in ((0.975, 1, 12.706), (0.975, 2, 4.303), (0.975, 5, 2.571), (0.975, 19, 2.093),
                            (0.975, 49, 2.010), (0.995, 10, 3.169), (0.975, 1e6, 1.960), (0.975, 1e9, 1.960),
                            (0.025, 5, -2.571), (0.5, 7, 0.0)):
            with self.subTest(p=p, df=df):
                self.assertAlmostEqual(batchstats.t_quantile(p, df), want, delta=0.0006)
        # Fractional degrees of freedom (Welch): the quantile inverts the distribution function.
        for df in (1.3, 3.2347, 17.8):
            self.assertAlmostEqual(batchstats.t_cdf(batchstats.t_quantile(0.975, df), df), 0.975, places=9)

    def test_mean_and_interval(self):
        s = batchstats.summarize([2, 4, 4, 4, 5, 5, 7, 9, None])
        sd = math.sqrt(32 / 7)
        half = 2.3646 * sd / math.sqrt(8)  # t(0.975, 7)
        self.assertEqual((s["n"], s["mean"], s["min"], s["max"], s["median"]), (8, 5.0, 2.0, 9.0, 4.5))
        self.assertAlmostEqual(s["sd"], sd, places=6)
        self.assertAlmostEqual(s["half"], half, places=3)
        self.assertAlmostEqual(s["lo"], 5 - half, places=3)
        one = batchstats.summarize([3.5])
        self.assertEqual((one["n"], one["mean"], one["sd"], one["half"], one["lo"]), (1, 3.5, None, None, None))
        self.assertEqual(batchstats.summarize([None])["n"], 0)
        self.assertIsNone(batchstats.summarize([])["mean"])

    def test_paired_and_welch_differences(self):
        d = batchstats.paired_difference([(1, 2), (2, 4), (3, 6)])  # differences 1, 2, 3
        self.assertEqual((d["method"], d["n"], d["diff"], d["df"]), ("paired", 3, 2.0, 2))
        self.assertAlmostEqual(d["half"], 4.303 * 1 / math.sqrt(3), places=3)
        # a: mean 2.5, variance 5/3; b: mean 4, variance 4. se^2 = 5/12 + 4/3 = 1.75.
        w = batchstats.welch_difference([1, 2, 3, 4], [2, 4, 6])
        self.assertEqual(w["method"], "welch")
        self.assertAlmostEqual(w["diff"], 1.5)
        self.assertAlmostEqual(w["df"], 1.75 ** 2 / ((5 / 12) ** 2 / 3 + (4 / 3) ** 2 / 2), places=6)  # 3.2347
        # t(0.975, 3.23) lies between t(0.975, 4) = 2.776 and t(0.975, 3) = 3.182.
        self.assertTrue(2.776 * math.sqrt(1.75) < w["half"] < 3.182 * math.sqrt(1.75), w["half"])
        self.assertIsNone(batchstats.welch_difference([1], [2, 3]))
        same = batchstats.welch_difference([1, 1], [3, 3])
        self.assertEqual((same["diff"], same["half"], same["lo"]), (2.0, 0.0, 2.0))

    def test_pairing_by_seed(self):
        def batch(seeds_a, seeds_b):
            games = [{"config": c, "seed": s, "status": "done", "figures": {"ball_path": s + (3 if c == "b" else 0)}}
                     for c, seeds in (("a", seeds_a), ("b", seeds_b)) for s in seeds]
            games.append({"config": "b", "seed": seeds_a[0], "status": "failed", "reason": "x", "figures": None})
            return {"configs": [{"label": "a"}, {"label": "b"}], "games": games}
        for seeds_a, seeds_b, method, n in (([1, 2, 3], [1, 2, 3], "paired", 3), ([1, 2, 3], [2, 3, 4], "paired", 2),
                                            ([1, 2, 3], [3, 4, 5], "welch", 6), ([1, 2, 3], [4, 5, 6], "welch", 6)):
            with self.subTest(seeds_a=seeds_a, seeds_b=seeds_b):
                d = batchstats.compare(batch(seeds_a, seeds_b))["figures"]["ball_path"]
                self.assertEqual((d["method"], d["n"]), (method, n))
                if method == "paired":  # every pair differs by exactly 3
                    self.assertEqual((d["diff"], d["lo"], d["hi"]), (3.0, 3.0, 3.0))
        self.assertIsNone(batchstats.compare({"configs": [{"label": "a"}], "games": []}))

    def test_verdict_sentences(self):
        F = batchstats.BY_KEY
        cases = [
            (F["falls_per_robot_minute"], diff("paired", -0.54, -0.70, -0.38), "better",
             "steady is better than seed in falls per robot-minute: 0.54 fewer (95 % interval 0.38 to 0.70), "
             "paired by seed over 50 seeds."),
            (F["falls_per_robot_minute"], diff("paired", 0.3, 0.1, 0.5), "worse",
             "steady is worse than seed in falls per robot-minute: 0.30 more (95 % interval 0.10 to 0.50), "
             "paired by seed over 50 seeds."),
            (F["ball_path"], diff("welch", -2.0, -3.0, -1.0, n=11), "worse",
             "steady is worse than seed in ball path: 2.0 m shorter (95 % interval 1.0 to 3.0 m), "
             "unpaired (Welch) over 5 and 6 games."),
            (F["ball_path"], diff("paired", 0.33, -0.4, 1.1), "undecided",
             "undecided between steady and seed in ball path: the interval -0.4 to 1.1 m of steady − seed "
             "includes no difference (mean 0.3 m), paired by seed over 50 seeds."),
            (F["lying_share"], diff("paired", -0.104, -0.155, -0.052, n=5), "better",
             "steady is better than seed in time lying: 10.4 percentage points lower (95 % interval 5.2 to "
             "15.5 percentage points), paired by seed over 5 seeds."),
            (F["set_plays_taken_against"], diff("paired", 0.5, 0.2, 0.8, n=6), "higher",
             "steady is higher than seed in set plays taken against: 0.50 more (95 % interval 0.20 to 0.80), "
             "paired by seed over 6 seeds."),
            (F["set_plays_taken_against"], diff("paired", -0.5, -0.8, -0.2, n=6), "lower",
             "steady is lower than seed in set plays taken against: 0.50 fewer (95 % interval 0.20 to 0.80), "
             "paired by seed over 6 seeds."),
            (F["goals_against"], diff("paired", 0.0, 0.0, 0.0, n=6), "undecided",
             "undecided between steady and seed in goals against: no game differed (every difference 0.00), "
             "paired by seed over 6 seeds."),
            (F["kicks"], None, "too_few",
             "steady and seed in kicks: too few games to compare (steady 1, seed 3 games with a value; 2 of each "
             "are needed)."),
        ]
        for fig, d, verdict, text in cases:
            with self.subTest(fig=fig["key"], verdict=verdict):
                self.assertEqual(batchstats.verdict(fig, d), verdict)
                self.assertEqual(batchstats.sentence(fig, "seed", "steady", d, n_a=3, n_b=1), text)


class Report(unittest.TestCase):
    def test_text_report_of_two_configurations(self):
        batch = load_fixture()
        text = batchstats.text_report(batch)
        lines = text.splitlines()
        self.assertTrue(all(len(l) < 120 for l in lines), max(lines, key=len))
        self.assertEqual(lines[0], "Batch: seed (A) against steady (B) on 6 seeds (1 to 6); 12 games, 11 done, 1 failed")
        self.assertEqual(lines[1], "Commit abc1234; server rcssserver3d 0.7.1")
        self.assertIn("  seed: 6 done, 0 failed; PELK2013 unums 5, 150 s, kick-off playon, sync, no beam noise, "
                      "view standard", lines)
        # The falls row, from the games' values with t(0.975, 5) = 2.571 and t(0.975, 4) = 2.776.
        rows = {}
        for g in batch["games"]:
            if g["status"] == "done":
                rows.setdefault(g["config"], []).append(g["figures"]["falls_per_robot_minute"])

        def cell(v, t):
            m = sum(v) / len(v)
            sd = math.sqrt(sum((x - m) ** 2 for x in v) / (len(v) - 1))
            return "%.2f ± %.2f (%d)" % (m, t * sd / math.sqrt(len(v)), len(v))
        falls = next(l for l in lines if l.strip().startswith("falls per robot-minute"))
        self.assertIn(cell(rows["seed"], 2.571), falls)
        self.assertIn(cell(rows["steady"], 2.776), falls)
        self.assertNotIn("localisation", text)  # no traces: no such figure
        self.assertIn("steady against seed (paired by seed, n = 5):", lines)
        self.assertTrue(any(l.startswith("  steady is better than seed in falls per robot-minute: ") for l in lines))
        self.assertTrue(any(l.startswith("  undecided between steady and seed in goals for: ") for l in lines))
        self.assertTrue(any(l.startswith("seed ") and l.split()[1] == "%.1f" % (
            sum(g["wall_seconds"] for g in batch["games"] if g["config"] == "seed") / 6) for l in lines))
        self.assertIn("  steady: 1 x the server crashed (exit status -11)", lines)
        self.assertIn("  steady-4 (failed, 2 attempts): the server crashed (exit status -11)", lines)
        agg = batchstats.aggregate(batch)
        self.assertEqual((agg["configs"]["steady"]["done"], agg["configs"]["steady"]["failed"]), (5, 1))
        self.assertEqual(agg["configs"]["steady"]["reasons"], {"the server crashed (exit status -11)": 1})

    def test_falls_near_a_teammate_over_games(self):
        # Per seed the mate_near of the left team's falls; a game without such a fall has no value.
        near = {"a": {1: (True, False), 2: (), 3: (False,)}, "b": {1: (True,), 2: (True, True), 3: (False, True)}}
        games = [{"config": c, "seed": seed, "status": "done",
                  "figures": batchstats.game_figures(report([robot("L", 1, near=n), robot("R", 1, near=(True,))]))}
                 for c in near for seed, n in near[c].items()]
        batch = {"seeds": [1, 2, 3], "configs": [{"label": "a"}, {"label": "b"}], "games": games}
        agg = batchstats.aggregate(batch)["configs"]
        self.assertEqual((agg["a"]["figures"]["falls_crowded_share"]["n"],
                          agg["a"]["figures"]["falls_crowded_share"]["mean"]), (2, 0.25))
        self.assertAlmostEqual(agg["b"]["figures"]["falls_crowded_share"]["mean"], 2.5 / 3, places=9)
        d = batchstats.compare(batch)["figures"]["falls_crowded_share"]
        self.assertEqual((d["method"], d["n"], d["diff"], d["verdict"]), ("paired", 2, 0.5, "worse"))
        self.assertEqual(d["sentence"], "b is worse than a in falls near a teammate: 50.0 percentage points higher "
                                        "(95 % interval 50.0 to 50.0 percentage points), paired by seed over 2 seeds.")
        row = next(l for l in batchstats.text_report(batch).splitlines() if "falls near a teammate (%)" in l)
        self.assertIn(" (2) ", row)
        self.assertIn("83.3 ± ", row)

    def test_too_few_games_to_compare(self):
        batch = load_fixture()
        batch["games"] = [g for g in batch["games"] if g["seed"] == 1]
        self.assertEqual({d["verdict"] for d in batchstats.compare(batch)["figures"].values()}, {"too_few"})
        text = batchstats.text_report(batch)
        self.assertIn("\nsteady against seed (no interval):\n  too few games to compare any figure: ", text)
        self.assertIn("too few games to compare any figure: steady has 1 and seed 1 games done; a difference needs "
                      "2 seeds done by both, or 2 games of each.", " ".join(text.split()))

    def test_compare_two_finished_batches(self):
        both = load_fixture()
        single = []
        for i, c in enumerate(both["configs"]):
            b = copy.deepcopy(both)
            b.update(configs=[c], games=[g for g in b["games"] if g["config"] == c["label"]],
                     started="2026-12-1%dT09:00:00" % i)
            single.append(b)
        combined = batchstats.combine(*single)
        self.assertEqual(batchstats.compare(combined), batchstats.compare(both))
        self.assertEqual(batchstats.aggregate(combined)["configs"], batchstats.aggregate(both)["configs"])
        self.assertIn("steady against seed (paired by seed, n = 5):", batchstats.text_report(combined))
        # The same configuration run at two commits: told apart by the commit.
        other = copy.deepcopy(single[0])
        other["commit"] = "def5678"
        for g in other["games"]:
            g["figures"]["ball_path"] += 1.0
        again = batchstats.combine(single[0], other)
        cmp_ = batchstats.compare(again)
        self.assertEqual((cmp_["a"], cmp_["b"]), ("seed@abc1234", "seed@def5678"))
        self.assertAlmostEqual(cmp_["figures"]["ball_path"]["diff"], 1.0)
        self.assertEqual(single[0]["configs"][0]["label"], "seed")  # the inputs stay as they were

    def test_one_configuration_of_motion_trials(self):
        games = [{"config": "kick", "seed": s, "status": "done",
                  "figures": batchstats.game_figures({"motion_trial": {"total": {
                      "trials": 10, "stood": s, "fell": 10 - s, "down": 0, "not_started": 0, "ball_m_mean": 5 + s / 10,
                      "ball_dir_deg_mean": 4.0, "still_s_mean": 0.5}}})} for s in (7, 8, 9)]
        batch = {"seeds": [1, 2, 3], "configs": [{"label": "kick", "team": "Trial", "motion_trial": "SteadyKickRight"}],
                 "games": games}
        self.assertIsNone(batchstats.compare(batch))
        agg = batchstats.aggregate(batch)
        self.assertAlmostEqual(agg["configs"]["kick"]["figures"]["stood_share"]["mean"], 0.8)
        self.assertNotIn("ball_path", agg["figure_keys"])
        text = batchstats.text_report(batch)
        self.assertIn("motion trial SteadyKickRight", text)
        self.assertTrue(any(l.strip().startswith("share stood (%)") and "80.0 ± " in l and "(3)" in l
                            for l in text.splitlines()), text)
        self.assertNotIn(" against ", text.splitlines()[0])


if __name__ == "__main__":
    unittest.main()
