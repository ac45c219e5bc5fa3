#!/usr/bin/env python3
"""Every figure of `make bench`, each against its baseline measured in the
same run. A ratio is the median of interleaved pairs (the program, then the
baseline, then the other way round, so that a change in the machine's load
falls on both); each figure gives its pairs' minimum, median and maximum and
the load average while it was taken. Ends of calls are timed with wait4, CPU
is read from wait4's resource usage or /proc/PID/schedstat.

    bench/suite.py BUILD_DIR [--quick]

--quick takes fewer pairs and smaller files (a look, not a measurement).
"""
import os
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import tty
import pty

sys.dont_write_bytecode = True  # no cache files in the source tree
import benchlib  # noqa: E402

MENU = b"Choose a Key"
TEAM_MENU = b"Choose a key"
PAUSE = b"}ontinue."

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-")
                        else os.path.join(benchlib.ROOT, "build"))
QUICK = "--quick" in sys.argv
table = []  # (goal, figure, met)


def load():
    return "%.1f" % os.getloadavg()[0]


def spread(values, fmt="%.2f"):
    return ("min " + fmt + ", median " + fmt + ", max " + fmt) % (
        min(values), statistics.median(values), max(values))


def interleaved(n, first, second):
    """n pairs (first(), second()), the order alternating."""
    out = []
    for i in range(n):
        if i % 2 == 0:
            a = first()
            b = second()
        else:
            b = second()
            a = first()
        out.append((a, b))
    return out


def row(goal, figure, met):
    table.append((goal, figure, "met" if met else "missed"))
    print("  -> %s: %s (%s)" % (goal, figure, "met" if met else "missed"))


def raw_pty():
    master, slave = pty.openpty()
    tty.setraw(slave)
    return master, slave


def receive_count(master, want, limit=120):
    got = 0
    deadline = time.monotonic() + limit
    while got < want and time.monotonic() < deadline:
        r, _, _ = select.select([master], [], [], 1)
        if not r:
            continue
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        got += len(chunk)
    return got


def cat_to_pty(path):
    """Wall seconds and CPU seconds of cat sending the file to a raw pty."""
    master, slave = raw_pty()
    size = os.path.getsize(path)
    start = time.monotonic()
    proc = subprocess.Popen(["cat", path], stdout=slave)
    receive_count(master, size)
    wall = time.monotonic() - start
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    os.close(master)
    os.close(slave)
    return wall, usage.ru_utime + usage.ru_stime


class Caller(benchlib.Visit):
    """A visit whose output is read fast: only the tail is kept, so that
    megabytes of a list cost the reader no more than cat's reader."""

    disturbed = False

    def read_until(self, marker, limit=120, keep=None):
        """Reads until the output since the last key ends in `marker`;
        the monotonic time it came. `keep` (a list) collects the bytes. A
        peep-hole question on the way (a chance at any location display)
        is answered N, and `disturbed` tells of it."""
        tail = b""
        self.disturbed = False
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            r, _, _ = select.select([self.master], [], [], 1)
            if not r:
                continue
            chunk = os.read(self.master, 1 << 16)
            if keep is not None:
                keep.append(chunk)
            tail = (tail + chunk)[-256:]
            if marker in tail[-len(marker) - 40:]:
                return time.monotonic()
            if tail.endswith(b"[Y/N]"):
                self.disturbed = True
                tail = b""
                os.write(self.master, b"N")
        raise RuntimeError("never came to %r; the output ends %r" % (marker, tail))

    def key(self, keys, marker, keep=None):
        start = time.monotonic()
        os.write(self.master, keys)
        return self.read_until(marker, keep=keep) - start

    def redraw(self):
        """Seconds from a key at the menu that is no command to the menu
        drawn again; None when a peep-hole question came between."""
        seconds = self.key(b"K", MENU)
        return None if self.disturbed else seconds


def hang_up_and_wait(visit):
    """Closes the caller's side; seconds until wait4 reports the end."""
    start = time.monotonic()
    os.close(visit.master)
    os.wait4(visit.proc.pid, 0)
    visit.proc.returncode = 0
    elapsed = time.monotonic() - start
    os.close(visit.slave)
    return elapsed


def write_teams(d, count):
    rec = bytearray(240)
    name = next((n for n in os.listdir(d) if n.lower() == "teams.dat"), "TEAMS.DAT")
    with open(os.path.join(d, name), "wb") as f:
        for n in range(1, count + 1):
            rec[0:50] = ("Team %d" % n).encode().ljust(50)
            rec[50:56] = b"secret"
            struct.pack_into("<h", rec, 56, n)
            for m in range(5):
                name = ("Member %d-%d" % (n, m)) if m < 3 else "OPEN"
                rec[58 + 30 * m:88 + 30 * m] = name.encode().ljust(30)
            f.write(rec)


def write_many_players(d, count, caller):
    """Fast for a million: records made from one template."""
    template = bytearray(benchlib.player("x"))
    with open(os.path.join(d, "players.dat"), "wb") as f:
        chunk = []
        for n in range(1, count):
            template[52:82] = ("Player %d" % n).encode().ljust(30)
            chunk.append(bytes(template))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.write(benchlib.player(caller))


def list_against_cat(d, title, enter, keys, marker, back, pairs, goal_ratio):
    """A list's rate to the pty against cat of the very bytes it sent."""
    visit = Caller(build, d, "Bench Caller")
    try:
        visit.until(b"Please Choose a Key")
        if enter:
            visit.send(enter[0])
            visit.read_until(enter[1])
        text = os.path.join(d, "list.bytes")
        if os.path.exists(text):
            os.remove(text)
        sizes = []

        def door_run():
            kept = []
            seconds = visit.key(keys, marker, keep=kept)
            data = b"".join(kept)
            sizes.append(len(data))
            if not os.path.exists(text):
                with open(text, "wb") as f:
                    f.write(data)
            visit.key(b"C", back)
            return len(data) / seconds

        def cat_run():
            if not os.path.exists(text):
                door_run()
            wall, _ = cat_to_pty(text)
            return os.path.getsize(text) / wall

        before = load()
        results = interleaved(pairs, door_run, cat_run)
        ratios = [a / b for a, b in results]
        median = statistics.median(ratios)
        print("%s: %.1f MB, %d interleaved pairs, load %s to %s" % (
            title, sizes[0] / 1e6, pairs, before, load()))
        print("  door %s MB/s" % spread([a / 1e6 for a, _ in results], "%.1f"))
        print("  cat  %s MB/s" % spread([b / 1e6 for _, b in results], "%.1f"))
        print("  ratio %s" % spread(ratios))
        row("%s: at least %.1f of cat's rate to a pty" % (title, goal_ratio),
            "%.2f (pairs %s)" % (median, spread(ratios)), median >= goal_ratio)
    finally:
        visit.close()


def bench_lists():
    d = benchlib.game_dir(build)
    try:
        players = 10000 if QUICK else 100000
        benchlib.write_players(d, players, "Bench Caller")
        pairs = 4 if QUICK else 10
        list_against_cat(d, "player list (O) of %d players" % players, None, b"O", PAUSE, MENU, pairs, 0.8)
        teams = 3000 if QUICK else 32767
        write_teams(d, teams)
        list_against_cat(d, "team listing (T) of %d teams" % teams, (b"C", TEAM_MENU), b"T", PAUSE,
                         TEAM_MENU, pairs, 0.5)
    finally:
        shutil.rmtree(d)


def bench_hang_up_in_list():
    d = benchlib.game_dir(build)
    try:
        players = 100000 if QUICK else 1000000
        write_many_players(d, players, "Bench Caller")
        times = []
        for _ in range(3 if QUICK else 5):
            visit = Caller(build, d, "Bench Caller")
            visit.until(b"Please Choose a Key")
            os.write(visit.master, b"O")
            got = 0
            while got < 1 << 20:
                select.select([visit.master], [], [], 1)
                got += len(os.read(visit.master, 1 << 16))
            times.append(hang_up_and_wait(visit))
        print("hang-up 1 MB into the list of %d players: %s s (wait4), load %s" % (
            players, spread(times, "%.3f"), load()))
        row("hang-up during the %d-player list ends the visit within 1 s" % players,
            "%.3f s median, %.3f s max" % (statistics.median(times), max(times)), max(times) <= 1.0)
        times = []
        for _ in range(3 if QUICK else 5):
            visit = Caller(build, d, "Bench Caller")
            visit.until(b"Please Choose a Key")
            times.append(hang_up_and_wait(visit))
        print("hang-up at the menu: %s s (wait4)" % spread(times, "%.3f"))
        row("hang-up at the menu ends the visit within about 1 s (18 ticks by design)",
            "%.3f s median, %.3f s max" % (statistics.median(times), max(times)), max(times) <= 1.05)
    finally:
        shutil.rmtree(d)


def bench_display():
    d = tempfile.mkdtemp(prefix="sleuther-bench.")
    try:
        random.seed(7)
        size = (1 if QUICK else 4) << 20
        colours = [b"\x1b[1;33m", b"\x1b[0;36m", b"\x1b[1;37;44m", b"\x1b[0m"]
        body = bytearray()
        while len(body) < size:
            body += random.choice(colours)
            body += bytes(random.randrange(0x20, 0x7f) if random.random() < .8 else random.randrange(0xb0, 0xe0)
                          for _ in range(70))
            body += b"\r\n"
        path = os.path.join(d, "welcome.ans")
        empty = os.path.join(d, "empty.ans")
        open(empty, "wb").close()
        mb = size / (1 << 20)

        def door_run(shown=path):
            # The door shows welcome.ans: the file or the empty one in its place.
            with open(os.path.join(d, "welcome.ans"), "wb") as f:
                f.write(body[:size] if shown == path else b"")
            want = (size if shown == path else 0) + 2  # the form feeds before the file
            master, slave = raw_pty()
            start = time.monotonic()
            proc = subprocess.Popen([os.path.join(build, "sleuther"), "--line", os.ttyname(slave)], cwd=d,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            receive_count(master, want)
            wall = time.monotonic() - start
            proc.send_signal(signal.SIGTERM)
            _, _, usage = os.wait4(proc.pid, 0)
            proc.returncode = 0
            os.close(master)
            os.close(slave)
            return wall, usage.ru_utime + usage.ru_stime

        pairs = 6 if QUICK else 20
        before = load()
        # What each program costs to start and end, shown nothing: taken off
        # its CPU, so that the figure is per megabyte shown.
        starts = interleaved(7, lambda: door_run(empty), lambda: cat_to_pty(empty))
        door0 = statistics.median(s[1] for s, _ in starts)
        cat0 = statistics.median(c[1] for _, c in starts)
        door_run()  # welcome.ans back to the file
        results = interleaved(pairs, door_run, lambda: cat_to_pty(path))
        rate = [c[0] / s[0] for s, c in results]
        whole = [s[1] / c[1] if c[1] > 0 else float("inf") for s, c in results]
        cpu = [(s[1] - door0) / (c[1] - cat0) if c[1] > cat0 else float("inf") for s, c in results]
        print("display file of %.0f MB to a pty, %d interleaved pairs, load %s to %s" % (mb, pairs, before, load()))
        print("  sleuther CPU %s ms/MB (start and end: %.2f ms)" % (
            spread([(s[1] - door0) * 1000 / mb for s, _ in results], "%.2f"), door0 * 1000))
        print("  cat      CPU %s ms/MB (start and end: %.2f ms)" % (
            spread([(c[1] - cat0) * 1000 / mb for _, c in results], "%.2f"), cat0 * 1000))
        print("  rate ratio %s; CPU per MB ratio %s; whole runs' CPU ratio %s" % (
            spread(rate), spread(cpu), spread(whole)))
        row("display file: at least 0.9 of cat's rate", "%.2f (pairs %s)" % (statistics.median(rate), spread(rate)),
            statistics.median(rate) >= 0.9)
        row("display file: at most 1.5 times cat's CPU per MB",
            "%.2f (pairs %s)" % (statistics.median(cpu), spread(cpu)), statistics.median(cpu) <= 1.5)
    finally:
        shutil.rmtree(d)


def note_file(d, count):
    """`count` notes for others, the last record free."""
    with open(os.path.join(d, "messages.dat"), "wb") as f:
        for n in range(count - 1):
            f.write(benchlib.note("Player %d" % (n + 1), 1 + n % 4, "Note number %d" % n))
        f.write(benchlib.note("*" * 30, 0, ""))


def longest_holds(trace):
    """The longest exclusive hold of each file in an strace -tt log."""
    def seconds(stamp):
        h, m, s = stamp.split(":")
        return int(h) * 3600 + int(m) * 60 + float(s)
    names, held, longest = {}, {}, {}
    with open(trace) as f:
        for line in f:
            parts = line.split(None, 2)
            if len(parts) < 3:
                continue
            pid, stamp, call = parts
            t = seconds(stamp)
            if call.startswith("openat(") and "= " in call:
                fd = call.rsplit("= ", 1)[1].split()[0]
                if fd.isdigit():
                    names[(pid, fd)] = call.split('"')[1]
            elif call.startswith("fcntl(") and "F_OFD_SETLK" in call and call.rstrip().endswith("= 0"):
                fd = call[6:].split(",")[0]
                if "F_WRLCK" in call:
                    held[(pid, fd)] = t
                elif "F_UNLCK" in call and (pid, fd) in held:
                    name = names.get((pid, fd), "?")
                    longest[name] = max(longest.get(name, 0), t - held.pop((pid, fd)))
            elif call.startswith("close("):
                fd = call[6:].split(")")[0]
                if (pid, fd) in held:
                    name = names.get((pid, fd), "?")
                    longest[name] = max(longest.get(name, 0), t - held.pop((pid, fd)))
    return longest


def bench_note_save():
    if not shutil.which("strace"):
        print("note save: strace is not installed; the longest exclusive hold is not measured")
        return
    d = benchlib.game_dir(build)
    try:
        benchlib.write_players(d, 100, "Bench Caller")
        note_file(d, benchlib.MAX_NOTES)
        full = open(os.path.join(d, "messages.dat"), "rb").read()
        trace = os.path.join(d, "trace")
        worst = {}
        for _ in range(3 if QUICK else 5):
            with open(os.path.join(d, "messages.dat"), "wb") as f:
                f.write(full)
            visit = Caller(build, d, "Bench Caller",
                           wrap=["strace", "-f", "--seccomp-bpf", "-tt", "-e", "trace=openat,fcntl,close", "-o", trace])
            visit.until(b"Please Choose a Key")
            visit.send(b"L")
            visit.until(b"ENTER/RETURN")
            visit.send(b"all\r")
            visit.until(b"TO: All")
            visit.send(b"one\rtwo\rthree\r")
            visit.until(b"Send this message? {Y/N}")
            visit.send(b"Y")
            visit.until(b"Please Choose a Key")
            visit.close()
            for name, held in longest_holds(trace).items():
                worst.setdefault(name, []).append(held)
        print("longest exclusive hold of each file in a visit that saves a note to a full MESSAGES.DAT "
              "(under strace --seccomp-bpf, which stops only at the traced calls), load %s:" % load())
        for name, holds in sorted(worst.items()):
            print("  %-14s %s ms" % (name, spread([h * 1000 for h in holds], "%.2f")))
        notes = [h for name, hs in worst.items() if name.lower() == "messages.dat" for h in hs]
        if notes:
            row("note save with a full MESSAGES.DAT: at most 2 ms under the exclusive lock",
                "%.2f ms median, %.2f ms max (under strace)" % (statistics.median(notes) * 1000, max(notes) * 1000),
                statistics.median(notes) <= 0.002)
    finally:
        shutil.rmtree(d)


def schedstat_ns(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def bench_prompts_and_latency():
    d = benchlib.game_dir(build)
    try:
        benchlib.write_players(d, 100, "Bench Caller")
        seconds = 1 if QUICK else 3
        visit = Caller(build, d, "Bench Caller")
        idle = []

        def sit(where):
            before = schedstat_ns(visit.proc.pid)
            time.sleep(seconds)
            share = (schedstat_ns(visit.proc.pid) - before) / (seconds * 1e9) * 100
            idle.append((where, share))

        try:
            visit.shows(b"}ontinue.")
            sit("display file (welcome)")
            visit.send(b"C")
            visit.shows(b"}ontinue.")
            sit("continue prompt")
            visit.send(b"C")
            visit.until(b"Please Choose a Key")
            sit("main menu key")
            samples = [visit.redraw() for _ in range(50 if QUICK else 300)]
            visit.send(b"L")
            visit.until(b"ENTER/RETURN")
            sit("line editor")
            visit.send(b"all\r")
            visit.until(b"TO: All")
            visit.send(b"a\rb\rc\r")
            visit.until(b"Send this message? {Y/N}")
            sit("key question (Y/N)")
            visit.send(b"N")
            visit.until(b"Please Choose a Key")
        finally:
            visit.close()
        print("idle CPU at each kind of prompt on a pty (%d s each, /proc/PID/schedstat), load %s:" % (seconds, load()))
        for where, share in idle:
            print("  %-28s %.5f %% of one core" % (where, share))
        worst = max(share for _, share in idle)
        row("idle at every prompt: under 0.1 % of a core", "%.5f %% at most" % worst, worst < 0.1)
        report_latency("idle", samples)
        samples = latency_under_load(d, 8 if QUICK else 32)
        report_latency("32 nodes playing" if not QUICK else "8 nodes playing", samples)
    finally:
        shutil.rmtree(d)


def report_latency(what, samples):
    ms = sorted(s * 1000 for s in samples if s is not None)
    median = statistics.median(ms)
    p99 = ms[min(len(ms) - 1, int(len(ms) * 0.99))]
    print("key at the menu to the redrawn menu, %s: %d keys, median %.2f ms, p99 %.2f ms, max %.2f ms, load %s" % (
        what, len(ms), median, p99, ms[-1], load()))
    row("key to redrawn menu, %s: median under 1 ms, p99 under 5 ms" % what,
        "median %.2f ms, p99 %.2f ms" % (median, p99), median < 1 and p99 < 5)


def latency_under_load(d, nodes):
    """The redraw latency while `nodes` other callers play: each presses
    a key as soon as its menu or pause shows."""
    benchlib.write_players(d, 100 + nodes, "Bench Caller")
    others = []
    stop = time.monotonic() + 120
    try:
        for n in range(nodes):
            others.append(Caller(build, d, "Player %d" % (n + 1), node=n + 1))
            others[-1].until(b"Please Choose a Key")
        pid = os.fork()
        if pid == 0:  # the other nodes' fingers
            try:
                keys = [b"K", b"R", b"I", b"U", b"P"]
                tails = {o.master: b"" for o in others}
                turn = {o.master: 0 for o in others}
                for o in others:
                    os.write(o.master, b"K")
                while time.monotonic() < stop:
                    r, _, _ = select.select(list(tails), [], [], 1)
                    for fd in r:
                        try:
                            chunk = os.read(fd, 1 << 16)
                        except OSError:
                            tails.pop(fd)
                            continue
                        tails[fd] = (tails[fd] + chunk)[-200:]
                        if tails[fd].endswith(b"[Y/N]"):
                            tails[fd] = b""
                            os.write(fd, b"N")
                        elif tails[fd].endswith(PAUSE) or tails[fd].rstrip().endswith(b"Press C"):
                            tails[fd] = b""
                            os.write(fd, b"C")
                        elif MENU in tails[fd][-60:]:
                            tails[fd] = b""
                            turn[fd] += 1
                            os.write(fd, keys[turn[fd] % len(keys)])
            finally:
                os._exit(0)
        visit = Caller(build, d, "Bench Caller")
        try:
            visit.until(b"Please Choose a Key")
            samples = [visit.redraw() for _ in range(50 if QUICK else 300)]
        finally:
            visit.close()
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        return samples
    finally:
        for o in others:  # all hung up at once, then waited for
            os.close(o.master)
        for o in others:
            o.proc.wait(timeout=10)
            os.close(o.slave)


def peak_kb(meter, report, argv, cwd):
    subprocess.run([meter, report] + argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read())


def tools():
    """The meter and the hello world the memory figures are against."""
    work = tempfile.mkdtemp(prefix="sleuther-bench.")
    cxx = "c++"
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_CXX_COMPILER:"):
                    cxx = line.split("=", 1)[1].strip()
    except OSError:
        pass
    hello = os.path.join(work, "print_line")
    subprocess.run([cxx, "-std=c++20", "-O2", "-g", os.path.join(benchlib.ROOT, "bench", "print_line.cpp"),
                    "-o", hello], check=True)
    meter = os.path.join(work, "peak_rss")
    subprocess.run(["cc", "-O2", os.path.join(benchlib.ROOT, "bench", "peak_rss.c"), "-o", meter], check=True)
    return work, hello, meter


def bench_restart(work, hello, meter):
    d = benchlib.game_dir(build)
    try:
        big = 100000 if QUICK else 1000000
        report = os.path.join(work, "peak")
        restart = os.path.join(build, "restart")
        pairs = 3 if QUICK else 5
        write_many_players(d, big, "Bench Caller")
        results = interleaved(pairs, lambda: peak_kb(meter, report, [restart], d),
                              lambda: peak_kb(meter, report, [hello], d))
        ratios = [a / b for a, b in results]
        print("sleuther-restart at %d players: peak %s kB against a C++ hello world's %s kB, load %s" % (
            big, spread([a for a, _ in results], "%d"), spread([b for _, b in results], "%d"), load()))
        row("sleuther-restart at %d players: peak memory at most 2 times a C++ hello world" % big,
            "%.2f (pairs %s)" % (statistics.median(ratios), spread(ratios)), statistics.median(ratios) <= 2)

        def timed_restart():
            start = time.monotonic()
            subprocess.run([restart], cwd=d, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.monotonic() - start

        large = [timed_restart() for _ in range(pairs)]
        write_many_players(d, big // 10, "Bench Caller")
        small = [timed_restart() for _ in range(pairs)]
        per = statistics.median(large) / (10 * statistics.median(small))
        print("sleuther-restart: %d players %s s, %d players %s s" % (
            big, spread(large, "%.3f"), big // 10, spread(small, "%.3f")))
        row("sleuther-restart time linear (10 times the players within 1.5 times 10 times the time)",
            "%.2f of linear" % per, per <= 1.5)
    finally:
        shutil.rmtree(d)


def bench_nightly():
    d = benchlib.game_dir(build)
    try:
        benchlib.write_players(d, 100, "Bench Caller")
        benchlib.write_notes(d)
        notes = os.path.join(d, "messages.dat")
        full = open(notes, "rb").read()

        def nightly_run():
            # The note file is put back on the disk before the clock starts:
            # at the night's hour the day's notes are long written, and dd
            # beside it starts with nothing of ours left to write either.
            with open(notes, "wb") as f:
                f.write(full)
                f.flush()
                os.fsync(f.fileno())
            start = time.monotonic()
            # --force: the same day's run again and again, as a benchmark must.
            subprocess.run([os.path.join(build, "nightly"), "--force"], cwd=d, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.monotonic() - start

        def dd_run():
            start = time.monotonic()
            subprocess.run(["dd", "if=messages.dat", "of=copy.dat", "bs=64k", "conv=fsync"], cwd=d, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.monotonic() - start

        pairs = 3 if QUICK else 9
        before = load()
        results = interleaved(pairs, nightly_run, dd_run)
        ratios = [a / b for a, b in results]
        print("nightly on a full MESSAGES.DAT (%.1f MB) against dd conv=fsync, %d pairs, load %s to %s" % (
            len(full) / 1e6, pairs, before, load()))
        print("  nightly %s s; dd %s s" % (spread([a for a, _ in results], "%.3f"),
                                           spread([b for _, b in results], "%.3f")))
        row("nightly: at most 1.5 times dd conv=fsync", "%.2f (pairs %s)" % (statistics.median(ratios), spread(ratios)),
            statistics.median(ratios) <= 1.5)
    finally:
        shutil.rmtree(d)


def metered_visit(d, meter, report, commands):
    """The peak resident memory (kB) of one visit that gives each menu
    command, continues after it, and quits."""
    visit = Caller(build, d, "Bench Caller", wrap=[meter, report])
    visit.until(b"Please Choose a Key")
    for keys in commands:
        visit.key(keys, PAUSE)
        visit.key(b"C", MENU)
    visit.send(b"Q")
    visit.finish()
    visit.close()
    with open(report) as f:
        return int(f.read())


def bench_startup_and_memory(work, hello, meter):
    d = benchlib.game_dir(build)
    players = 10000 if QUICK else 100000
    try:
        benchlib.write_players(d, players, "Bench Caller")
        benchlib.write_notes(d)

        def visit_start():
            visit = benchlib.Visit(build, d, "Bench Caller")
            try:
                return visit.until(b"Please Choose a Key")
            finally:
                visit.close()

        def cat_files():
            start = time.monotonic()
            subprocess.run(["sh", "-c", "cat players.dat messages.dat > /dev/null"], cwd=d, check=True)
            return time.monotonic() - start

        pairs = 3 if QUICK else 7
        results = interleaved(pairs, visit_start, cat_files)
        ratios = [a / b for a, b in results]
        print("start to the first location screen against cat of players.dat and MESSAGES.DAT: %s, load %s" % (
            spread(ratios), load()))
        row("start-up with 100,000 players and 32,767 notes: within 2 times cat of both files",
            "%.2f (pairs %s)" % (statistics.median(ratios), spread(ratios)), statistics.median(ratios) <= 2)

        report = os.path.join(work, "peak")

        def visit_peak():
            benchlib.write_players(d, players, "Bench Caller")  # not yet played today
            return metered_visit(d, meter, report, (b"O", b"F", b"B"))

        results = interleaved(3, visit_peak, lambda: peak_kb(meter, report, [hello], d))
        ratios = [a / b for a, b in results]
        print("peak memory of a visit (lists of 100,000 players and a full note file) against a C++ hello world: "
              "%s" % spread(ratios))
        row("peak memory of a visit: within 1.5 times a C++ hello world",
            "%.2f (pairs %s)" % (statistics.median(ratios), spread(ratios)), statistics.median(ratios) <= 1.5)
    finally:
        shutil.rmtree(d)


def bench_hall_of_fame(work, hello, meter):
    """A visit that shows a huge Hall of Fame against the same visit with a
    small one: the growth of the peak is what the Hall costs."""
    d = benchlib.game_dir(build)
    size = (10 if QUICK else 100) << 20
    fame = os.path.join(d, "fame.dat")
    try:
        benchlib.write_players(d, 10, "Bench Caller")
        line = b"Winner %07d 01-02-2026 10:11:12 in 4 days.\r\n"
        with open(fame, "wb") as f:
            n = 0
            while f.tell() < size:
                f.write(b"".join(line % (n + i) for i in range(1000)))
                n += 1000
        small = os.path.join(d, "fame.small")
        with open(small, "wb") as f:
            f.write(b"".join(line % i for i in range(3)))
        # Each visit sees one of the two as fame.dat, through a hard link.
        os.rename(fame, os.path.join(d, "fame.big"))
        report = os.path.join(work, "peak")

        def visit_peak(which):
            os.link(os.path.join(d, which), fame)
            try:
                benchlib.write_players(d, 10, "Bench Caller")  # not yet played today
                return metered_visit(d, meter, report, (b"F",))
            finally:
                os.unlink(fame)

        results = interleaved(3, lambda: visit_peak("fame.big"), lambda: visit_peak("fame.small"))
        growth = [a - b for a, b in results]
        print("peak memory of a visit that shows a %d MB Hall of Fame, less that of one that shows 3 lines: %s kB, "
              "load %s" % (size >> 20, spread(growth, "%d"), load()))
        row("Hall of Fame of %d MB: a visit's peak at most 300 kB above a small one's" % (size >> 20),
            "%d kB (pairs %s)" % (statistics.median(growth), spread(growth, "%d")), statistics.median(growth) <= 300)
    finally:
        shutil.rmtree(d)


def main():
    print("sleuther benchmarks on %s, %d cores, load average %s at the start%s" % (
        os.uname().nodename, os.cpu_count(), " ".join("%.1f" % x for x in os.getloadavg()),
        " (--quick: a look, not a measurement)" if QUICK else ""))
    work, hello, meter = tools()
    try:
        for step in (bench_lists, bench_hang_up_in_list, bench_display, bench_note_save,
                     bench_prompts_and_latency, bench_nightly):
            print()
            print("== " + step.__name__[len("bench_"):].replace("_", " "))
            step()
        for step in (bench_restart, bench_startup_and_memory, bench_hall_of_fame):
            print()
            print("== " + step.__name__[len("bench_"):].replace("_", " "))
            step(work, hello, meter)
    finally:
        shutil.rmtree(work)
    print()
    print("== Goals (load average now %s)" % " ".join("%.1f" % x for x in os.getloadavg()))
    width = max(len(g) for g, _, _ in table)
    print("%-*s  %-8s  %s" % (width, "goal", "result", "figure"))
    for goal, figure, met in table:
        print("%-*s  %-8s  %s" % (width, goal, met, figure))


main()
