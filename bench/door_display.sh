#!/usr/bin/env bash
# How fast a display file reaches the caller: a 1 MB welcome file sent by
# sleuther to a pseudo-terminal (--line), against cat of the same file to a
# pseudo-terminal in raw mode.
#
#   bench/door_display.sh [BUILD_DIR] [MEGABYTES]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
megabytes="${2:-1}"
sleuther="$build/sleuther"
[ -x "$sleuther" ] || { echo "no $sleuther: build first (cmake --build $build)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "this benchmark needs python3" >&2; exit 1; }

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
python3 - "$sleuther" "$dir" "$megabytes" <<'PY'
import os, pty, subprocess, sys, time, tty, random

sleuther, gamedir, megabytes = sys.argv[1], sys.argv[2], float(sys.argv[3])
size = int(megabytes * 1024 * 1024)
random.seed(7)
colours = [b"\x1b[1;33m", b"\x1b[0;36m", b"\x1b[1;37;44m", b"\x1b[0m"]
body = bytearray()
while len(body) < size:
    body += random.choice(colours)
    body += bytes(random.choice(range(0x20, 0x7f)) if random.random() < .8 else random.choice(range(0xb0, 0xe0))
                 for _ in range(70))
    body += b"\r\n"
body = bytes(body[:size])
with open(os.path.join(gamedir, "welcome.ans"), "wb") as f:
    f.write(body)

def receive(master, want):
    got = 0
    while got < want:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += len(chunk)
    return got

def timed(argv, want):
    master, slave = pty.openpty()
    tty.setraw(slave)
    name = os.ttyname(slave)
    start = time.monotonic()
    if argv[0] == "cat":
        proc = subprocess.Popen(argv, stdout=slave, cwd=gamedir)
    else:
        proc = subprocess.Popen(argv + ["--line", name], cwd=gamedir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    got = receive(master, want)
    elapsed = time.monotonic() - start
    os.close(master)
    os.close(slave)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
    return got, elapsed

door_bytes, door_time = timed([sleuther], len(body) + 2)  # two form feeds before the file
cat_bytes, cat_time = timed(["cat", "welcome.ans"], len(body))
mb = len(body) / (1024 * 1024)
print(f"display file: {mb:.2f} MB")
print(f"sleuther --line pty: {door_time:.3f} s ({mb / door_time:.2f} MB/s, {door_bytes} bytes)")
print(f"cat to a raw pty:    {cat_time:.3f} s ({mb / cat_time:.2f} MB/s, {cat_bytes} bytes)")
print(f"sleuther takes {door_time / cat_time:.1f} times as long as cat; at 28800 bit/s a caller needs {len(body) * 10 / 28800:.0f} s")
PY
