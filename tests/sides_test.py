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

    def test_usage(self):
        with tempfile.TemporaryDirectory() as tmp:
            for args in ([], ["P"], ["P", tmp], ["P", "--x", tmp]):
                r = subprocess.run([sys.executable, SIDES] + args, capture_output=True, text=True)
                self.assertEqual(r.returncode, 2, args)


if __name__ == "__main__":
    unittest.main()
