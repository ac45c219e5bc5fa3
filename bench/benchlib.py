"""Shared pieces of the benchmarks: a game directory made by the built
restart, stored players and notes in bulk, and a caller on a
pseudo-terminal who answers the start-up's pauses."""

import os
import pty
import select
import shutil
import struct
import subprocess
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PLAYER_SIZE = 116
NOTE_SIZE = 299
MAX_NOTES = 32767


def game_dir(build):
    """A fresh game directory: the shipped display and help files, a
    configuration and a new mystery from the built restart."""
    d = tempfile.mkdtemp(prefix="sleuther-bench.")
    for name in ("welcome.ans", "welcome.asc", "whotext.doc", "helptwo.txt"):
        shutil.copy(os.path.join(ROOT, "data", name), d)
    with open(os.path.join(d, "sleuther.cfg"), "wb") as f:
        f.write(b"Bench BBS\r\nSysop\r\n\r\n60\r\n")
    subprocess.run([os.path.join(build, "restart")], cwd=d, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return d


def player(name, vertical=5, horizontal=5, date=b"01-01-1990"):
    b = bytearray(PLAYER_SIZE)
    b[0:10] = date
    struct.pack_into("<hh", b, 10, horizontal, vertical)
    b[14:24] = b"North".ljust(10)
    b[24:46] = b"-" * 22
    b[52:82] = name.encode().ljust(30)
    b[112:116] = b"    "
    return bytes(b)


def note(recipient, days, text):
    b = bytearray(NOTE_SIZE)
    struct.pack_into("<h", b, 0, days)
    b[2:32] = recipient.encode().ljust(30)
    b[32:111] = text.encode().ljust(79)
    b[111:190] = b" " * 79
    b[190:269] = b" " * 79
    b[269:299] = b"Some Sender".ljust(30)
    return bytes(b)


def write_players(d, count, caller):
    """`count` stored players, the caller the last of them."""
    with open(os.path.join(d, "players.dat"), "wb") as f:
        for n in range(1, count):
            f.write(player("Player %d" % n))
        f.write(player(caller))


def write_notes(d, count=MAX_NOTES):
    """A full note file: notes for other players, days 1 to 4."""
    with open(os.path.join(d, "messages.dat"), "wb") as f:
        for n in range(count):
            f.write(note("Player %d" % (n + 1), 1 + n % 4, "Note number %d" % n))


def drop_file(d, caller, node=None):
    """The caller's drop file; with `node`, in a folder of its own, so that
    nodes started together never read each other's."""
    first, last = caller.split(" ", 1)
    if node is not None:
        d = os.path.join(d, "node%d" % node)
        os.makedirs(d, exist_ok=True)
    path = os.path.join(d, "DORINFO1.DEF")
    with open(path, "wb") as f:
        f.write(("Bench BBS\r\nSy\r\nSop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n%s\r\n%s\r\nHere\r\n"
                 "1\r\n100\r\n180\r\n-1\r\n" % (first, last)).encode())
    return path


def strip(data):
    """The text of the caller's screen without escape sequences."""
    out = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if c == 27 and i + 1 < len(data) and data[i + 1] == ord("["):
            j = i + 2
            while j < len(data) and not (0x40 <= data[j] <= 0x7e):
                j += 1
            i = j + 1
            continue
        if c not in (7, 8, 12, 13):
            out.append(c)
        i += 1
    return bytes(out)


class Visit:
    """sleuther on a pseudo-terminal line, the test on the master side."""

    def __init__(self, build, d, caller, wrap=None, node=None):
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        drop = drop_file(d, caller, node)
        argv = [os.path.join(build, "sleuther"), "--line", os.ttyname(slave), drop]
        self.started = time.monotonic()
        self.proc = subprocess.Popen((wrap or []) + argv, cwd=d, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.slave = slave
        self.raw = b""
        self.mark = 0

    def read(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            return False
        self.raw += chunk
        return bool(chunk)

    def send(self, keys):
        self.mark = len(self.raw)
        os.write(self.master, keys)

    def until(self, text, limit=60):
        """Answers pauses with C and chance questions with N until the
        screen since the last key ends in `text`; the seconds since start."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            self.read(0.05)
            tail = strip(self.raw[self.mark:]).rstrip(b" \n")
            if text in tail[-len(text) - 200:] and tail.endswith(text):
                return time.monotonic() - self.started
            if tail.endswith(b"Press C") or tail.endswith(b"Press {C} to {C}ontinue."):
                self.send(b"C")
            elif tail.endswith(b"[Y/N]"):
                self.send(b"N")
        raise RuntimeError("never came to %r; the screen ends %r" % (text, strip(self.raw[-400:])))

    def finish(self, limit=30):
        """Answers pauses with C until the program ends (after Quit, a
        carried weapon is put back behind a pause)."""
        deadline = time.monotonic() + limit
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.read(0.05)
            tail = strip(self.raw[self.mark:]).rstrip(b" \n")
            if tail.endswith(b"Press {C} to {C}ontinue."):
                self.send(b"C")
        self.proc.wait(timeout=1)

    def shows(self, text, limit=60):
        """Waits until the screen since the last key shows `text`; the
        seconds since start."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if text in strip(self.raw[self.mark:]):
                return time.monotonic() - self.started
            self.read(0.002)
        raise RuntimeError("never showed %r" % text)

    def close(self):
        try:
            os.close(self.master)
        except OSError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.slave)


def timed(argv, cwd, repeat=5):
    """The best wall time of `repeat` runs of a command."""
    best = None
    for _ in range(repeat):
        start = time.monotonic()
        subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def result(name, measured, baseline, ratio, target, unit="s"):
    """One line for bench/run: the figure, the baseline, the ratio and
    whether it meets the target."""
    print("RESULT %s: %.4f %s against %.4f %s, ratio %.3f, target %s" % (
        name, measured, unit, baseline, unit, ratio, target))
