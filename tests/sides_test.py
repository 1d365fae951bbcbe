"""tools/sides: one team's figures over batches where it played on the left and on the right."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIDES = os.path.join(ROOT, "tools", "sides")


def report(left, right, goals, falls, set_plays):
    """A game's report.json as tools/match writes it, reduced to what tools/sides reads.
    falls: {(team, unum): [mate_near, ...]}."""
    robots = [{"team": team, "unum": unum, "falls": [{"at": 10.0 * k, "mate_near": m} for k, m in enumerate(fs)]}
              for (team, unum), fs in falls.items()]
    return {"teams": {"left": left, "right": right}, "run": {"game_seconds": 300.0},
            "goals": [{"side": s} for s in goals], "robots": robots, "set_plays": set_plays}


class Sides(unittest.TestCase):
    def write(self, root, name, rep):
        d = os.path.join(root, "games", name, "match")
        os.makedirs(d)
        with open(os.path.join(d, "report.json"), "w") as f:
            json.dump(rep, f)

    def test_a_team_on_both_sides(self):
        with tempfile.TemporaryDirectory() as tmp:
            left, right = os.path.join(tmp, "left"), os.path.join(tmp, "right")
            # On the left: 2 goals for, 1 against; 3 falls of its 2 robots, one with a mate near, one unknown.
            self.write(left, "A-1", report("P", "S", ["L", "L", "R"],
                                           {("P", 1): [True, None], ("P", 2): [False], ("S", 1): [True, True]},
                                           [{"side": "L", "ended": "drop_ball"}, {"side": "L", "ended": "taken"},
                                            {"side": "R", "ended": "drop_ball"}]))
            # On the right: 1 goal for, none against, no falls.
            self.write(right, "A-2", report("S", "P", ["R"], {("P", 1): [], ("P", 2): []}, []))
            out = os.path.join(tmp, "sides.json")
            r = subprocess.run([sys.executable, SIDES, "P", left, right, "--json=" + out],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("P: 2 games, 1 on the left and 1 on the right", r.stdout)
            self.assertIn("in all: 3 falls, 1 with a teammate within 0.5 m 1 s before; 2 own set plays, 1 dropped",
                          r.stdout)
            with open(out) as f:
                fig = json.load(f)["figures"]
            self.assertAlmostEqual(fig["goals_for"]["mean"], 1.5)
            self.assertAlmostEqual(fig["goal_difference"]["mean"], 1.0)
            # 3 falls of 2 robots in 5 minutes, and none in the other game.
            self.assertAlmostEqual(fig["falls_per_robot_minute"]["mean"], (3 / 10 + 0) / 2)
            # The share comes from the game with known falls only: 1 of 2.
            self.assertAlmostEqual(fig["falls_crowded_share"]["mean"], 0.5)
            self.assertEqual(fig["falls_crowded_share"]["n"], 1)

    def test_two_variants_are_paired_by_side_and_seed(self):
        with tempfile.TemporaryDirectory() as tmp:
            def variant(name, games):
                left, right = os.path.join(tmp, name, "left"), os.path.join(tmp, name, "right")
                for side, seed, goals in games:
                    rep = report("P", "S", ["L"] * goals, {("P", 1): []}, []) if side == "L" else \
                        report("S", "P", ["R"] * goals, {("P", 1): []}, [])
                    self.write(left if side == "L" else right, "A-%d" % seed, rep)
                return [left, right]
            first = variant("a", [("L", 1, 1), ("L", 2, 2), ("R", 1, 0)])
            # The same seeds and sides, one more goal on each, and a game the first has not.
            second = variant("b", [("L", 1, 2), ("L", 2, 4), ("R", 1, 1), ("L", 3, 9)])
            out = os.path.join(tmp, "cmp.json")
            r = subprocess.run([sys.executable, SIDES, "P"] + first + ["--vs"] + second + ["--json=" + out],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("P (--vs): 4 games, 3 on the left and 1 on the right", r.stdout)
            self.assertIn("Second minus first, paired by side and seed over 3 games:", r.stdout)
            with open(out) as f:
                d = json.load(f)["difference"]
            self.assertEqual(d["paired_games"], 3)
            gd = d["figures"]["goal_difference"]
            self.assertEqual(gd["method"], "paired")
            self.assertAlmostEqual(gd["diff"], 4 / 3, places=3)
            self.assertLess(gd["lo"], gd["diff"])
            # No seed in common: the difference of the means, with Welch's interval.
            other = variant("c", [("L", 7, 3), ("L", 8, 5)])
            r = subprocess.run([sys.executable, SIDES, "P"] + first + ["--vs"] + other + ["--json=" + out],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("unpaired (Welch's interval)", r.stdout)
            with open(out) as f:
                gd = json.load(f)["difference"]["figures"]["goal_difference"]
            self.assertEqual(gd["method"], "welch")
            self.assertAlmostEqual(gd["diff"], 4 - 1, places=3)

    def test_usage(self):
        with tempfile.TemporaryDirectory() as tmp:
            for args in ([], ["P"], ["P", tmp], ["P", "--x", tmp], ["P", tmp, "--vs"], ["P", tmp, "--vs", tmp]):
                r = subprocess.run([sys.executable, SIDES] + args, capture_output=True, text=True)
                self.assertEqual(r.returncode, 2, args)


if __name__ == "__main__":
    unittest.main()
