"""A stand-in for the simulation server's monitor port on a loopback ephemeral port.

It replays monitor frames recorded from the real server (tests/data/monitor_game.bin.gz: the full
frames of a two-against-two game, trimmed to the scene nodes that hold the robots and the ball;
tests/data/monitor_sync_stream.bin.gz: a full frame and the change frames after it, number 5
alone in sync mode, 6 s of game time from the kick-off), one every `period` seconds (0: as fast
as the connection takes them). It holds the last frame before kick-off until a kick-off command
arrives, records every command it receives, and closes the connection after the last frame.
"""
import gzip
import os
import re
import socket
import struct
import threading
import time

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
KICKOFF_COMMANDS = ("(playMode PlayOn)", "(kickOff Left)", "(kickOff Right)")


def load_frames(name="monitor_game.bin.gz"):
    with gzip.open(os.path.join(DATA, name), "rb") as f:
        data = f.read()
    frames, i = [], 0
    while i + 4 <= len(data):
        (n,) = struct.unpack(">I", data[i:i + 4])
        frames.append(data[i + 4:i + 4 + n].decode("latin-1"))
        i += 4 + n
    return frames


def read_frames(conn, handle):
    """Reads framed texts from a connection until it ends, calling handle(text) for each."""
    buf = b""
    while True:
        try:
            chunk = conn.recv(4096)
        except OSError:
            return
        if not chunk:
            return
        buf += chunk
        while len(buf) >= 4:
            (n,) = struct.unpack(">I", buf[:4])
            if len(buf) < 4 + n:
                break
            handle(buf[4:4 + n].decode("latin-1"))
            buf = buf[4 + n:]


def play_mode_index(frame):
    m = re.search(r"\(play_mode (\d+)\)", frame[:4000])
    return int(m.group(1)) if m else None


class FakeMonitor:
    def __init__(self, frames=None, period=0.02, start=0, silent_after=None):
        self.frames = frames if frames is not None else load_frames()
        self.period = period
        self.start = start
        # After this many frames it sends nothing more, keeping the connection (a busy server).
        self.silent_after = silent_after
        self.commands = []
        self.kicked = threading.Event()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.done = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _last_before_kickoff(self):
        last = None
        for i, f in enumerate(self.frames):
            if play_mode_index(f) == 0:
                last = i
            elif play_mode_index(f) is not None:
                break
        return last

    def _serve(self):
        try:
            self.sock.settimeout(30)
            conn, _ = self.sock.accept()
        except OSError:
            self.done.set()
            return
        threading.Thread(target=self._receive, args=(conn,), daemon=True).start()
        hold = self._last_before_kickoff()
        i = self.start
        try:
            while i < len(self.frames) and not self.done.is_set():
                if self.silent_after is not None and i - self.start >= self.silent_after:
                    self.done.wait(0.05)
                    continue
                data = self.frames[i].encode("latin-1")
                conn.sendall(struct.pack(">I", len(data)) + data)
                if i == hold and not self.kicked.is_set():
                    time.sleep(max(self.period, 0.02))
                    continue
                time.sleep(self.period)
                i += 1
        except OSError:
            pass
        finally:
            try:
                conn.shutdown(socket.SHUT_RDWR)  # wakes the receiving thread and sends the close
            except OSError:
                pass
            conn.close()
            self.done.set()

    def _receive(self, conn):
        def command(text):
            self.commands.append(text)
            if text in KICKOFF_COMMANDS:
                self.kicked.set()
        read_frames(conn, command)

    def close(self):
        self.done.set()
        self.sock.close()
