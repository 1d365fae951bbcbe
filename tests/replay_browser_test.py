"""replay.html in a real browser: headless Chromium loads the page of a recorded game at chosen
times; no script error may occur, and the robots and the ball must be drawn where the samples put
them. Chromium is found as $CHROMIUM or `chromium` on the PATH; without it the test is skipped,
except under CI (CI=true), where it fails."""
import csv
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from fake_monitor import FakeMonitor  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))


def find_chromium():
    named = os.environ.get("CHROMIUM")
    if named:
        return shutil.which(named) or (named if os.access(named, os.X_OK) else None)
    return shutil.which("chromium") or shutil.which("chromium-browser")


def chromium_command(binary, profile, *args):
    cmd = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    return cmd + list(args)


class Elements(html.parser.HTMLParser):
    """Every element's attributes by id and by class, the root element's attributes, and the error
    box text."""

    def __init__(self):
        super().__init__()
        self.by_id = {}
        self.by_class = {}
        self.root = None
        self._in_errors = False
        self.errors = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "html":
            self.root = a
        if "id" in a:
            self.by_id[a["id"]] = a
        for c in (a.get("class") or "").split():
            self.by_class.setdefault(c, []).append(a)
        self._in_errors = a.get("id") == "errors"

    def handle_endtag(self, tag):
        self._in_errors = False

    def handle_data(self, data):
        if self._in_errors:
            self.errors += data


@unittest.skipIf(find_chromium() is None and os.environ.get("CI") != "true",
                 "no Chromium found (set CHROMIUM or install the Debian package chromium); "
                 "the replay page was not tried in a browser")
class ReplayInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chromium = find_chromium()
        if cls.chromium is None:
            raise AssertionError("CI=true but no Chromium found (set CHROMIUM or apt-get install chromium)")
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "out")
        fake = FakeMonitor(period=0.02)
        res = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "match"), "--build-dir=" + BUILD,
                              "--monitor-port=%d" % fake.port, "--seconds=25", "--settle=0.3",
                              "--out=" + cls.out], capture_output=True, text=True, timeout=120)
        fake.close()
        assert res.returncode == 0, res.stderr
        with open(os.path.join(cls.out, "samples.csv")) as f:
            cls.rows = list(csv.DictReader(f))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def dom_at(self, t):
        with tempfile.TemporaryDirectory() as profile:
            url = "file://%s#t=%s" % (os.path.join(self.out, "replay.html"), t)
            res = subprocess.run(chromium_command(self.chromium, profile, "--dump-dom", url),
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stderr[-2000:])
        page = Elements()
        page.feed(res.stdout)
        return page, res.stderr

    def expected_at(self, t):
        """The rows of the last sample at or before time t."""
        times = sorted({float(r["time"]) for r in self.rows})
        shown = max(x for x in times if x <= t)
        return shown, [r for r in self.rows if float(r["time"]) == shown]

    def test_robots_and_ball_are_drawn_where_the_samples_put_them(self):
        # The last moment before kick-off, with two robots lying (6.9 s), in the kick-in (17 s),
        # after the goal (23 s).
        before = max(float(r["time"]) for r in self.rows if r["pm"] == "BeforeKickOff")
        for t in (before, 6.9, 17.0, 23.0):
            with self.subTest(t=t):
                page, log = self.dom_at(t)
                self.assertEqual(page.root.get("data-ready"), "1", "the page did not finish its script")
                self.assertNotIn("data-errors", page.root)
                self.assertEqual(page.errors.strip(), "")
                self.assertNotIn("Uncaught", log)
                shown, rows = self.expected_at(t)
                field = page.by_id["field"]
                self.assertAlmostEqual(float(field["data-time"]), shown, places=3)
                self.assertEqual(field["data-mode"], rows[0]["pm"])
                self.assertEqual(field["data-score"], "%s:%s" % (rows[0]["sl"], rows[0]["sr"]))
                ball = page.by_id["ball"]
                self.assertAlmostEqual(float(ball["cx"]), float(rows[0]["bx"]), delta=0.002)
                self.assertAlmostEqual(float(ball["cy"]), -float(rows[0]["by"]), delta=0.002)
                robots = [r for r in rows if r["side"]]
                self.assertEqual(len(robots), 4)
                for r in robots:
                    g = page.by_id["robot-%s%s" % (r["side"], r["unum"])]
                    x, y = float(r["x"]), float(r["y"])
                    self.assertAlmostEqual(float(g["data-x"]), x, delta=0.002)
                    self.assertAlmostEqual(float(g["data-y"]), y, delta=0.002)
                    tx, ty = g["transform"][len("translate("):-1].split(",")
                    self.assertAlmostEqual(float(tx), x, delta=0.002)
                    self.assertAlmostEqual(float(ty), -y, delta=0.002)
                    self.assertEqual(g["data-fallen"], "1" if float(r["upz"]) < 0.5 else "0")
                    self.assertEqual(g.get("visibility"), "visible")
        # At 6.9 s Red 2 and PELK2013 2 lie on the ground.
        page, _ = self.dom_at(6.9)
        self.assertEqual(page.by_id["robot-R2"]["data-fallen"], "1")
        self.assertEqual(page.by_id["robot-L2"]["data-fallen"], "1")
        self.assertEqual(page.by_id["robot-L1"]["data-fallen"], "0")


if __name__ == "__main__":
    unittest.main()
