#!/usr/bin/env python3
"""Peak resident memory of a whole visit (start-up, walking, a weapon, the
notebook, a note, the lists, quit) against a C++ program that only prints a
line, built by the same compiler with the same optimisation.

    bench/visit_memory.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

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


def peak_kb(report):
    with open(report) as f:
        return int(f.read())


work = tempfile.mkdtemp(prefix="sleuther-bench.")
d = benchlib.game_dir(build)
try:
    exe = os.path.join(work, "print_line")
    subprocess.run([compiler(), "-std=c++20", "-O2", "-g", os.path.join(benchlib.ROOT, "bench", "print_line.cpp"),
                    "-o", exe], check=True)
    meter = os.path.join(work, "peak_rss")
    subprocess.run(["cc", "-O2", os.path.join(benchlib.ROOT, "bench", "peak_rss.c"), "-o", meter], check=True)
    report = os.path.join(work, "peak")
    baseline = None
    for _ in range(3):
        subprocess.run([meter, report, exe], check=True, stdout=subprocess.DEVNULL)
        baseline = peak_kb(report) if baseline is None else min(baseline, peak_kb(report))

    benchlib.write_players(d, 50, "Other Caller")
    visit = benchlib.Visit(build, d, "Memory Caller", wrap=[meter, report])
    visit.until(b"Please Choose a Key")
    for keys in (b"N", b"N", b"E", b"T", b"I", b"U", b"P", b"F", b"O", b"R"):
        visit.send(keys)
        visit.until(b"Please Choose a Key")
    visit.send(b"A")
    visit.until(b"OR PRESS RETURN")
    visit.send(b"3,14\r")
    visit.until(b"OR PRESS RETURN")
    visit.send(b"\r")
    visit.until(b"Please Choose a Key")
    visit.send(b"L")
    visit.until(b"ENTER/RETURN")
    visit.send(b"all\r")
    visit.until(b"TO: All")
    visit.send(b"one\rtwo\rthree\r")
    visit.until(b"Send this message? {Y/N}")
    visit.send(b"Y")
    visit.until(b"Please Choose a Key")
    visit.send(b"Q")
    visit.finish()
    peak = peak_kb(report)
    visit.close()
    print("peak resident memory of a visit:            %d kB" % peak)
    print("peak resident memory of a C++ line printer: %d kB" % baseline)
    benchlib.result("visit_memory", peak, baseline, peak / baseline, "<= 1.5", unit="kB")
finally:
    shutil.rmtree(d)
    shutil.rmtree(work)
