#!/usr/bin/env python3
"""The nightly run on a full MESSAGES.DAT (32,767 notes, a quarter of them
deleted in the run), against copying the file with dd. nightly replaces the
file durably (written, synced, renamed), so the copy it is measured against
is synced too (conv=fsync); the plain copy is shown beside it.

    bench/nightly_full.py BUILD_DIR [RUNS]
"""
import os
import shutil
import sys
import time
import subprocess

sys.dont_write_bytecode = True  # no cache files in the source tree
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(benchlib.ROOT, "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
d = benchlib.game_dir(build)
try:
    benchlib.write_players(d, 100, "Bench Caller")
    benchlib.write_notes(d)
    notes = os.path.join(d, "messages.dat")
    full = open(notes, "rb").read()
    best = None
    for _ in range(runs):
        with open(notes, "wb") as f:
            f.write(full)
        start = time.monotonic()
        subprocess.run([os.path.join(build, "nightly"), "--force"], cwd=d, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    synced = benchlib.timed(["dd", "if=messages.dat", "of=copy.dat", "bs=64k", "conv=fsync"], d, runs)
    plain = benchlib.timed(["dd", "if=messages.dat", "of=copy.dat"], d, runs)
    mb = len(full) / 1e6
    print("nightly on a full MESSAGES.DAT (%.1f MB):  %.3f s" % (mb, best))
    print("dd copy, bs=64k conv=fsync:               %.3f s" % synced)
    print("dd copy, default blocks, not synced:      %.3f s" % plain)
    benchlib.result("nightly_full", best, synced, best / synced, "<= 2")
finally:
    shutil.rmtree(d)
