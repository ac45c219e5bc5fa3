#!/usr/bin/env python3
"""sleuther-admin on a game of a million players: the peak resident memory
of listing them (table and JSON), renaming one (players.dat rewritten) and
showing one, and of listing a full MESSAGES.DAT, against a C++ program that only prints a line; and the time of
the list at 100,000 and at 1,000,000 players, which should grow tenfold.

    bench/admin_large.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(benchlib.ROOT, "build"))


def compiler():
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            m = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.+)$", f.read(), re.M)
            if m:
                return m.group(1).strip()
    except OSError:
        pass
    return "c++"


def peak_kb(meter, report, argv, cwd):
    subprocess.run([meter, report] + argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read())


def list_seconds(d):
    start = time.monotonic()
    subprocess.run([admin, "players"], cwd=d, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


work = tempfile.mkdtemp(prefix="sleuther-bench.")
d = benchlib.game_dir(build)
admin = os.path.join(build, "sleuther-admin")
try:
    exe = os.path.join(work, "print_line")
    subprocess.run([compiler(), "-std=c++20", "-O2", "-g", os.path.join(benchlib.ROOT, "bench", "print_line.cpp"),
                    "-o", exe], check=True)
    meter = os.path.join(work, "peak_rss")
    subprocess.run(["cc", "-O2", os.path.join(benchlib.ROOT, "bench", "peak_rss.c"), "-o", meter], check=True)
    report = os.path.join(work, "peak")
    baseline = min(peak_kb(meter, report, [exe], work) for _ in range(3))

    benchlib.write_players(d, 100000, "Last Caller")
    small = min(list_seconds(d) for _ in range(3))
    benchlib.write_players(d, 1000000, "Last Caller")
    large = min(list_seconds(d) for _ in range(3))
    benchlib.write_notes(d)

    peaks = {}
    for name, argv in (("players", ["players"]), ("players --json", ["players", "--json"]),
                       ("player", ["player", "Last Caller"]), ("rename", ["rename", "Player 7", "--to", "Renamed"]),
                       ("notes", ["notes"])):
        peaks[name] = peak_kb(meter, report, [admin] + argv, d)
        print("peak resident memory of sleuther-admin %-15s 1,000,000 players: %d kB" % (name + ",", peaks[name]))
    print("peak resident memory of a C++ line printer:                       %d kB" % baseline)
    print("sleuther-admin players: %.3f s at 100,000 players, %.3f s at 1,000,000 (%.1f times)" % (
        small, large, large / small))
    worst = max(peaks.values())
    benchlib.result("admin_memory", worst, baseline, worst / baseline, "<= 2", unit="kB")
finally:
    shutil.rmtree(d)
    shutil.rmtree(work)
