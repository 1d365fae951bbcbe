#!/usr/bin/env python3
"""A stand-in for the simulation server binary, for the tests of tools/batch.

  fake_server.py --agent-port A --server-port M

Like the real server it listens on 127.0.0.1 on both ports, reads its settings from
$HOME/.simspark (the copies a tool writes for its instance), prints a version line, ends on
SIGINT and ignores SIGTERM. The agent port is served by the practice peer ($FAKE_PEER, in lock
step, so agents in sync mode play as fast as they answer); the monitor port replays the frames
recorded from a server in sync mode (tests/data/monitor_sync_stream.bin.gz: number 5 of PELK2013
alone, 6 s of play): for 0.8 s an empty field (no team has joined: the first frame without the
team's name), then the recorded frames, holding the last one before kick-off until a kick-off
command comes (or, with the AutomaticKickOff rule on, for 0.3 s). Each
start appends one line to $FAKE_SERVER_LOG: the ports and the settings it found.

$FAKE_SERVER_CRASH=FILE:N,N,...: the Nth starts (counted in FILE) crash 20 frames after the kick-off.
$FAKE_SERVER_PERIOD=S: seconds between two frames after the kick-off (default 0.002).
"""
import fcntl
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fake_monitor import load_frames, play_mode_index, read_frames  # noqa: E402


def setting(path, pattern):
    try:
        with open(path) as f:
            m = re.search(pattern, f.read(), re.M)
        return m.group(1) if m else None
    except OSError:
        return None


def start_count(crash_starts):
    """Counts this start in the file of $FAKE_SERVER_CRASH; True when this start is to crash."""
    if not crash_starts:
        return False
    path, _, which = crash_starts.partition(":")
    with open(path, "a+") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.seek(0)
        n = len(f.read().split()) + 1
        f.write("%d\n" % n)
    return str(n) in which.split(",")


def main(argv):
    agent_port = int(argv[argv.index("--agent-port") + 1])
    monitor_port = int(argv[argv.index("--server-port") + 1])
    home = os.environ.get("HOME", "")
    found = {
        "agent_port": agent_port, "monitor_port": monitor_port, "cwd": os.getcwd(),
        "sync": setting(os.path.join(home, ".simspark", "spark.rb"), r"^\$agentSyncMode = (\w+)"),
        "monitor_step": setting(os.path.join(home, ".simspark", "spark.rb"), r"^\$monitorStep = ([\d.]+)"),
        "real_time": setting(os.path.join(home, ".simspark", "rcssserver3d.rb"), r"^\$enableRealTimeMode = (\w+)"),
        "seed": setting(os.path.join(home, ".simspark", "naosoccersim.rb"), r"randomServer\.seed\((\d+)\)"),
        "beam_noise": setting(os.path.join(home, ".simspark", "naosoccersim.rb"), r"^addSoccerVar\('BeamNoiseXY', *([\d.]+)\)"),
        "half_time": setting(os.path.join(home, ".simspark", "naosoccersim.rb"), r"^addSoccerVar\('RuleHalfTime', *([\d.]+)\)"),
        "auto_kickoff": setting(os.path.join(home, ".simspark", "naosoccersim.rb"), r"^addSoccerVar\('AutomaticKickOff', *(\w+)\)"),
        "view": setting(os.path.join(os.getcwd(), "rsg", "agent", "nao", "naoneckhead.rsg"), r"\(setViewCones (\d+ \d+)\)"),
    }
    crash = start_count(os.environ.get("FAKE_SERVER_CRASH"))
    found["crash"] = crash
    if os.environ.get("FAKE_SERVER_LOG"):
        with open(os.environ["FAKE_SERVER_LOG"], "a") as f:
            f.write(json.dumps(found) + "\n")
    print("fake server, a monolithic simulator 0.0.1", flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    peer = subprocess.Popen([os.environ["FAKE_PEER"], "--port=%d" % agent_port, "--lockstep", "--quiet",
                             "--idle-timeout=0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", monitor_port))
    lsock.listen(4)
    lsock.settimeout(0.1)
    frames = load_frames("monitor_sync_stream.bin.gz")
    hold = max(i for i, f in enumerate(frames[:10]) if play_mode_index(f) == 0)
    period = float(os.environ.get("FAKE_SERVER_PERIOD", "0.002"))

    auto = found["auto_kickoff"] == "true"

    def serve(conn):
        kicked = threading.Event()
        if auto:
            threading.Timer(0.8 + 0.3, kicked.set).start()

        def receive():
            read_frames(conn, lambda text: kicked.set() if text.startswith(("(playMode", "(kickOff")) else None)
        threading.Thread(target=receive, daemon=True).start()
        i = 0
        sent_after = 0
        try:
            # Before the team joins, the field as its first frame shows it without the team's name.
            empty = re.sub(r"\(team_left [^()]*\)", "", frames[0], count=1).encode("latin-1")
            joined = time.monotonic() + 0.8
            while not stop.is_set() and time.monotonic() < joined:
                conn.sendall(len(empty).to_bytes(4, "big") + empty)
                time.sleep(0.02)
            while not stop.is_set() and i < len(frames):
                data = frames[i].encode("latin-1")
                conn.sendall(len(data).to_bytes(4, "big") + data)
                if i == hold and not kicked.is_set():
                    time.sleep(0.02)
                    continue
                if i > hold:
                    sent_after += 1
                    if crash and sent_after >= 20:
                        os.killpg(peer.pid, signal.SIGKILL)
                        os._exit(1)
                time.sleep(period)
                i += 1
            while not stop.is_set():
                time.sleep(0.05)
        except OSError:
            pass
        finally:
            conn.close()

    while not stop.is_set():
        try:
            conn, _ = lsock.accept()
        except socket.timeout:
            continue
        except OSError:
            break
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
    lsock.close()
    try:
        os.killpg(peer.pid, signal.SIGINT)
        peer.wait(timeout=5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
