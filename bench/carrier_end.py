#!/usr/bin/env python3
"""How long sleuther takes to end after the caller hangs up at the menu,
against the one second the call watch allows for it.

    bench/carrier_end.py BUILD_DIR [RUNS]
"""
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
import benchlib  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(benchlib.ROOT, "build"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
d = benchlib.game_dir(build)
try:
    worst = 0.0
    for _ in range(runs):
        visit = benchlib.Visit(build, d, "Hangup Caller")
        visit.until(b"Please Choose a Key")
        start = time.monotonic()
        os.close(visit.master)
        visit.proc.wait(timeout=10)
        worst = max(worst, time.monotonic() - start)
        os.close(visit.slave)
    print("end after the caller hangs up at the menu, slowest of %d: %.3f s" % (runs, worst))
    benchlib.result("carrier_end", worst, 1.0, worst / 1.0, "<= 1 (the call watch's second)")
finally:
    shutil.rmtree(d)
