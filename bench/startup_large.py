#!/usr/bin/env python3
"""Start of a visit on a large game: from starting sleuther to the first
location screen with 100,000 stored players (the caller the last of them)
and a full MESSAGES.DAT of 32,767 notes, against reading the two files once
with cat.

    bench/startup_large.py BUILD_DIR [RUNS]
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(benchlib.ROOT, "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
caller = "Bench Caller"
d = benchlib.game_dir(build)
try:
    benchlib.write_players(d, 100000, caller)
    benchlib.write_notes(d)
    cat = benchlib.timed(["sh", "-c", "cat players.dat messages.dat > /dev/null"], d)
    best = None
    for _ in range(runs):
        visit = benchlib.Visit(build, d, caller)
        seconds = visit.until(b"Please Choose a Key")
        visit.close()
        best = seconds if best is None else min(best, seconds)
    print("start to the first location screen, 100,000 players and 32,767 notes: %.3f s" % best)
    print("cat of players.dat and MESSAGES.DAT (%.1f MB):                       %.3f s" % (
        (os.path.getsize(os.path.join(d, "players.dat")) + os.path.getsize(os.path.join(d, "messages.dat")))
        / 1e6, cat))
    benchlib.result("startup_large", best, cat, best / cat, "<= 2")
finally:
    shutil.rmtree(d)
