"""One private instance of the simulation server (rcssserver3d), started and stopped by a tool.

The server reads its Ruby settings from $HOME/.simspark/NAME.rb before its installed copies, and
scene files relative to its working folder before the installed ones. So an instance with a
folder of its own as HOME and working folder runs with settings that apply to it alone: sync
mode, the seed of its noise, beam noise, the camera's view and the referee's rules. Its ports are
given on its command line. It listens on 127.0.0.1.

    server = SimServer(Settings(sync=True, seed=3), folder="/tmp/game-1")
    server.start()            # returns once both ports listen; server.agent_port, server.monitor_port
    ...
    server.stop()             # SIGINT (the server ignores SIGTERM), SIGKILL if it does not end
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import threading
import time


class ServerError(Exception):
    """The server could not be found, set up or started."""


class Settings:
    """What an instance is started with. rules: soccer variables of naosoccersim.rb by name,
    e.g. {"RuleHalfTime": 150, "AutomaticKickOff": True}."""

    def __init__(self, sync=False, seed=0, beam_noise=True, full_view=False, rules=None, spark=None):
        self.sync = bool(sync)
        self.seed = int(seed)
        self.beam_noise = bool(beam_noise)
        self.full_view = bool(full_view)
        self.rules = dict(rules or {})
        # Global settings of spark.rb by name (without the $), e.g. {"monitorStep": 0.2}.
        self.spark = dict(spark or {})

    def as_dict(self):
        return {"sync": self.sync, "seed": self.seed, "beam_noise": self.beam_noise,
                "full_view": self.full_view, "rules": dict(self.rules), "spark": dict(self.spark)}

    @staticmethod
    def from_dict(d):
        return Settings(d.get("sync", False), d.get("seed", 0), d.get("beam_noise", True),
                        d.get("full_view", False), d.get("rules"), d.get("spark"))


def find_binary(server=None):
    """The server executable: the one named, or rcssserver3d on the PATH."""
    if server:
        path = shutil.which(server) if os.sep not in server else server
        if not path or not os.access(path, os.X_OK):
            raise ServerError("no server executable at %s" % server)
        return os.path.abspath(path)
    path = shutil.which("rcssserver3d")
    if not path:
        raise ServerError("rcssserver3d is not on the PATH (name the server with --server=PATH)")
    return path


def find_share(binary, share=None):
    """The folder that holds the server's installed settings (share/ of its install): the one
    named, or the one beside the executable. A small wrapper script on the PATH that runs the
    real executable by its full path is followed to it."""
    if share:
        candidates = [share]
    else:
        real = os.path.realpath(binary)
        candidates = [os.path.join(os.path.dirname(os.path.dirname(real)), "share")]
        try:
            with open(real, "rb") as f:
                head = f.read(4096)
            if head.startswith(b"#!"):
                for m in re.finditer(rb"(/[^\s\"';]+)/bin/rcssserver3d\b", head):
                    candidates.insert(0, os.path.join(m.group(1).decode(), "share"))
        except OSError:
            pass
    for c in candidates:
        if os.path.isfile(os.path.join(c, "rcssserver3d", "naosoccersim.rb")) and \
                os.path.isfile(os.path.join(c, "simspark", "spark.rb")):
            return os.path.abspath(c)
    raise ServerError("cannot find the server's settings (rcssserver3d/naosoccersim.rb, simspark/spark.rb) in %s; "
                      "name the folder with --server-share=DIR" % " or ".join(candidates))


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on just now."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
    finally:
        s.close()


def listening(port):
    """True when a socket listens on the TCP port (read from /proc/net/tcp, so nothing connects)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    parts = line.split()
                    if len(parts) > 3 and parts[3] == "0A" and int(parts[1].rsplit(":", 1)[1], 16) == port:
                        return True
        except (OSError, StopIteration, ValueError):
            continue
    return False


def _replace(text, pattern, line, what):
    new, n = re.subn(pattern, lambda m: line, text, flags=re.M)
    if n == 0:
        raise ServerError("the server's settings have no line for %s" % what)
    return new


def _ruby(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(float(value)) if isinstance(value, float) else str(value)
    if isinstance(value, str) and re.fullmatch(r"[A-Za-z0-9_./ -]*", value):
        return "'%s'" % value
    raise ServerError("a rule's value must be a number, true/false or a plain word, not %r" % (value,))


def write_settings(folder, share, settings):
    """The instance's copies of the settings files, in folder (its HOME and working folder)."""
    dot = os.path.join(folder, ".simspark")
    os.makedirs(dot, exist_ok=True)
    rcss = os.path.join(share, "rcssserver3d")
    with open(os.path.join(share, "simspark", "spark.rb")) as f:
        spark = f.read()
    spark = _replace(spark, r"^\$agentSyncMode = \w+", "$agentSyncMode = %s" % _ruby(settings.sync), "sync mode")
    for name, value in settings.spark.items():
        if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", str(name)):
            raise ServerError("not a setting name: %r" % (name,))
        spark = _replace(spark, r"^\$%s = .*$" % name, "$%s = %s" % (name, _ruby(value)), "the setting %s" % name)
    with open(os.path.join(dot, "spark.rb"), "w") as f:
        f.write(spark)
    with open(os.path.join(rcss, "rcssserver3d.rb")) as f:
        main = f.read()
    main = _replace(main, r"^\$enableRealTimeMode = \w+", "$enableRealTimeMode = %s" % _ruby(not settings.sync),
                    "real-time mode")
    with open(os.path.join(dot, "rcssserver3d.rb"), "w") as f:
        f.write(main)
    with open(os.path.join(rcss, "naosoccersim.rb")) as f:
        soccer = f.read()
    soccer = _replace(soccer, r"^(\s*)randomServer\.seed\(\d+\)", "  randomServer.seed(%d)" % settings.seed, "the seed")
    rules = dict(settings.rules)
    if not settings.beam_noise:
        rules.setdefault("BeamNoiseXY", 0.0)
        rules.setdefault("BeamNoiseAngle", 0.0)
    for name, value in rules.items():
        if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", str(name)):
            raise ServerError("not a rule name: %r" % (name,))
        soccer = _replace(soccer, r"^addSoccerVar\('%s',.*$" % name, "addSoccerVar('%s', %s)" % (name, _ruby(value)),
                          "the rule %s" % name)
    with open(os.path.join(dot, "naosoccersim.rb"), "w") as f:
        f.write(soccer)
    if settings.full_view:
        scenes = os.path.join(folder, "rsg", "agent", "nao")
        os.makedirs(scenes, exist_ok=True)
        with open(os.path.join(rcss, "rsg", "agent", "nao", "naoneckhead.rsg")) as f:
            head = f.read()
        head = _replace(head, r"\(setViewCones \d+ \d+\)", "(setViewCones 360 180)", "the view cone")
        with open(os.path.join(scenes, "naoneckhead.rsg"), "w") as f:
            f.write(head)


class SimServer:
    """One instance: its own folder (HOME, working folder, log), its own ports."""

    def __init__(self, settings, folder, binary=None, share=None, agent_port=0, monitor_port=0):
        self.settings = settings
        self.folder = os.path.abspath(folder)
        self.binary = find_binary(binary)
        self.share = find_share(self.binary, share)
        self.agent_port = agent_port
        self.monitor_port = monitor_port
        self.proc = None
        self.rusage = None
        self._lock = threading.RLock()
        self.log_path = os.path.join(self.folder, "server.log")

    def start(self, timeout=60.0):
        """Starts the instance; returns once both ports listen. Ports of 0 are chosen free."""
        os.makedirs(self.folder, exist_ok=True)
        write_settings(self.folder, self.share, self.settings)
        for attempt in range(3):
            a = self.agent_port or free_port()
            m = self.monitor_port or free_port()
            if a == m or listening(a) or listening(m):
                continue
            env = dict(os.environ, HOME=self.folder)
            log = open(self.log_path, "ab")
            try:
                self.proc = subprocess.Popen([self.binary, "--agent-port", str(a), "--server-port", str(m)],
                                             cwd=self.folder, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                             stderr=subprocess.STDOUT, start_new_session=True)
            finally:
                log.close()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if self._reap(False) is not None:
                    break
                if listening(a) and listening(m):
                    self.agent_port, self.monitor_port = a, m
                    return self
                time.sleep(0.05)
            self.stop()
            if self.agent_port and self.monitor_port:
                break  # the ports were given: no other to try
        raise ServerError("the server did not start (see %s)" % self.log_path)

    def running(self):
        return self.proc is not None and self._reap(False) is None

    def _reap(self, block):
        """The exit status once the process has ended (reaped here, keeping its resource use)."""
        if self.proc.returncode is not None:
            return self.proc.returncode
        try:
            pid, status, rusage = os.wait4(self.proc.pid, 0 if block else os.WNOHANG)
        except ChildProcessError:
            self.proc.returncode = self.proc.returncode if self.proc.returncode is not None else -1
            return self.proc.returncode
        if pid == 0:
            return None
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        self.rusage = rusage
        return self.proc.returncode

    def stop(self, timeout=10.0):
        """Ends the instance: SIGINT, then SIGKILL to its process group after timeout seconds.
        Returns its exit status; self.rusage holds the processor time it used."""
        if self.proc is None:
            return None
        with self._lock:
            if self._reap(False) is None:
                try:
                    os.killpg(self.proc.pid, signal.SIGINT)
                except ProcessLookupError:
                    pass
                deadline = time.monotonic() + timeout
                while self._reap(False) is None and time.monotonic() < deadline:
                    time.sleep(0.02)
                if self._reap(False) is None:
                    try:
                        os.killpg(self.proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    self._reap(True)
        return self.proc.returncode

    def version(self):
        """The version the instance printed when it started, e.g. '0.7.1', or None."""
        try:
            with open(self.log_path, errors="replace") as f:
                m = re.search(r"simulator (\d+(?:\.\d+)+)", f.read(20000))
            return m.group(1) if m else None
        except OSError:
            return None
