#!/usr/bin/env bash
# How much CPU one flooding caller costs: sleuther is started on a drop file
# with --telnet and the caller on a pipe that a writer fills as fast as it
# can, with bytes the door only discards, while the door waits at the
# welcome screen. Its CPU time is read from /proc over SECONDS for each kind
# of flood:
#   sb       a telnet subnegotiation that never ends (IAC SB TTYPE, then junk)
#   keys     keys the welcome screen does not take
#   escapes  escape sequences that are no key
#
#   bench/flood_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-30}"
sleuther="$build/sleuther"
[ -x "$sleuther" ] || { echo "no $sleuther: build first (cmake --build $build)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "flood_cpu.sh needs python3" >&2; exit 1; }

dir="$(mktemp -d)"
pid=""; writer=""
trap 'kill $pid $writer 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'Waiting for C\r\n' > "$dir/welcome.asc"
{ printf 'COM1:\r\n38400\r\n'; for i in $(seq 3 9); do printf 'x\r\n'; done
  printf 'BENCH CALLER\r\n'; for i in $(seq 11 18); do printf 'x\r\n'; done
  printf '180\r\nNG\r\n'; } > "$dir/DOOR.SYS"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz="$(getconf CLK_TCK)"

for kind in sb keys escapes; do
  rm -f "$dir/caller"
  mkfifo "$dir/caller"
  python3 - "$kind" > "$dir/caller" <<'EOF' &
import sys
kind = sys.argv[1]
chunk = {"sb": b"a" * 65536, "keys": b"zxqw" * 16384, "escapes": b"\x1b[99;99~\x1b[Z\x1bO" * 4096}[kind]
out = sys.stdout.buffer
try:
    if kind == "sb":
        out.write(b"\xff\xfa\x18")
    while True:
        out.write(chunk)
        out.flush()
except (BrokenPipeError, OSError):
    pass
EOF
  writer=$!
  (cd "$dir" && exec "$sleuther" --telnet DOOR.SYS < caller > /dev/null 2>&1) &
  pid=$!
  sleep 1
  before="$(ticks "$pid")"
  sleep "$seconds"
  after="$(ticks "$pid")"
  kill -0 "$pid" 2>/dev/null || { echo "sleuther ended early during the $kind flood" >&2; exit 1; }
  kill "$pid" "$writer" 2>/dev/null || true
  wait "$pid" "$writer" 2>/dev/null || true
  awk -v t="$((after - before))" -v hz="$hz" -v s="$seconds" -v k="$kind" 'BEGIN {
    cpu = t / hz
    printf "CPU time of sleuther under a %s flood over %d s: %.2f s (%.2f %% of one core)\n", k, s, cpu, 100 * cpu / s
  }'
done
