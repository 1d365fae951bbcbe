"""batch.html in a real browser: headless Chromium loads the page of a two-configuration batch; no
script error may occur, every figure with values has its panel with the means of aggregate(), every
game done is one point, and the page refers to nothing outside itself. Chromium is found as
$CHROMIUM or `chromium` on the PATH; without it the test is skipped, except under CI (CI=true),
where it fails."""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import batchstats  # noqa: E402
from replay_browser_test import Elements as Page, chromium_command, find_chromium  # noqa: E402

FIXTURE = os.path.join(HERE, "data", "batch_two_configs.json")


@unittest.skipIf(find_chromium() is None and os.environ.get("CI") != "true",
                 "no Chromium found (set CHROMIUM or install the Debian package chromium); "
                 "the batch page was not tried in a browser")
class PageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chromium = find_chromium()
        if cls.chromium is None:
            raise AssertionError("CI=true but no Chromium found (set CHROMIUM or apt-get install chromium)")
        with open(FIXTURE) as f:
            cls.batch = json.load(f)
        # The share of falls near a teammate, which the recorded figures predate; seed 2 had no fall.
        for g in cls.batch["games"]:
            if g["status"] == "done":
                g["figures"]["falls_crowded_share"] = None if g["seed"] == 2 else (g["seed"] % 3) / 4
        cls.tmp = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.tmp.name, "batch.html")
        batchstats.write_page(cls.path, cls.batch)
        with tempfile.TemporaryDirectory() as profile:
            res = subprocess.run(chromium_command(cls.chromium, profile, "--dump-dom", "file://" + cls.path),
                                 capture_output=True, text=True, timeout=120)
        assert res.returncode == 0, res.stderr[-2000:]
        cls.log = res.stderr
        cls.page = Page()
        cls.page.feed(res.stdout)
        cls.agg = batchstats.aggregate(cls.batch)
        cls.cmp = batchstats.compare(cls.batch)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_script_ran_without_error(self):
        self.assertEqual(self.page.root.get("data-ready"), "1", "the page did not finish its script")
        self.assertNotIn("data-errors", self.page.root)
        self.assertEqual(self.page.errors.strip(), "")
        self.assertNotIn("Uncaught", self.log)

    def test_one_panel_per_figure_with_the_means_of_aggregate(self):
        panels = {a["id"][len("figure-"):]: a for a in self.page.by_class.get("panel", [])}
        self.assertEqual(list(panels), self.agg["figure_keys"])
        self.assertIn("ball_path", panels)
        self.assertNotIn("loc_error_median", panels)  # no traces in this batch
        for key, panel in panels.items():
            for label in ("seed", "steady"):
                with self.subTest(figure=key, config=label):
                    s = self.agg["configs"][label]["figures"][key]
                    self.assertEqual(int(panel["data-n-" + label]), s["n"])
                    self.assertAlmostEqual(float(panel["data-mean-" + label]), s["mean"], places=9)
            d = self.cmp["figures"][key]
            self.assertEqual(panel["data-verdict"], d["verdict"])
            self.assertEqual(panel["data-method"], d["method"])
            self.assertAlmostEqual(float(panel["data-diff"]), d["diff"], places=9)
        self.assertEqual(panels["falls_per_robot_minute"]["data-verdict"], "better")
        self.assertEqual((panels["falls_crowded_share"]["data-n-seed"], panels["falls_crowded_share"]["data-n-steady"]),
                         ("5", "4"))

    def test_every_game_done_is_one_point(self):
        points = {}
        for p in self.page.by_class.get("game-point", []):
            points.setdefault((p["data-figure"], p["data-config"]), []).append((int(p["data-seed"]),
                                                                                float(p["data-value"])))
        for key in self.agg["figure_keys"]:
            for label in ("seed", "steady"):
                with self.subTest(figure=key, config=label):
                    want = sorted((g["seed"], g["figures"][key]) for g in self.batch["games"]
                                  if g["config"] == label and g["status"] == "done"
                                  and g["figures"][key] is not None)
                    self.assertEqual(sorted(points[(key, label)]), want)
        self.assertEqual(len(points[("ball_path", "seed")]), 6)
        self.assertEqual(len(points[("ball_path", "steady")]), 5)  # one game failed
        rows = self.page.by_class["game-row"]
        self.assertEqual(len(rows), 12)
        self.assertEqual([(r["data-config"], r["data-seed"]) for r in rows if r["data-status"] != "done"],
                         [("steady", "4")])

    def test_the_page_refers_to_nothing_outside(self):
        with open(self.path, encoding="utf-8") as f:
            text = f.read()
        for banned in ("<link", "src=", "href", "url(", "@import"):
            self.assertNotIn(banned, text)
        self.assertEqual(set(re.findall(r"[a-z]+://[^\"' )]*", text)), {"http://www.w3.org/2000/svg"})

    def test_the_page_renders(self):
        with tempfile.TemporaryDirectory() as profile:
            shot = os.path.join(profile, "batch.png")
            res = subprocess.run(chromium_command(self.chromium, profile, "--screenshot=" + shot,
                                                  "--window-size=1200,1600", "file://" + self.path),
                                 capture_output=True, text=True, timeout=120)
            self.assertEqual(res.returncode, 0, res.stderr[-2000:])
            with open(shot, "rb") as f:
                png = f.read()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (1200, 1600))


if __name__ == "__main__":
    unittest.main()
