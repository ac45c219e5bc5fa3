#!/usr/bin/env bash
# How much CPU a door waiting for its caller's key uses: sleuther is started
# on a drop file with the caller on a pipe that stays silent, left waiting at
# the welcome screen, and its CPU time is read from /proc over 10 seconds.
#
#   bench/door_wait_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-10}"
sleuther="$build/sleuther"
[ -x "$sleuther" ] || { echo "no $sleuther: build first (cmake --build $build)" >&2; exit 1; }

dir="$(mktemp -d)"
trap 'kill "$pid" "$holder" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'Waiting for C\r\n' > "$dir/welcome.asc"
{ printf 'COM1:\r\n38400\r\n'; for i in $(seq 3 9); do printf 'x\r\n'; done
  printf 'BENCH CALLER\r\n'; for i in $(seq 11 18); do printf 'x\r\n'; done
  printf '180\r\nNG\r\n'; } > "$dir/DOOR.SYS"
mkfifo "$dir/caller"
sleep 100000 > "$dir/caller" &   # keeps the caller's line open and silent
holder=$!
(cd "$dir" && exec "$sleuther" DOOR.SYS < caller > /dev/null 2>&1) &
pid=$!
sleep 1

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz="$(getconf CLK_TCK)"
before="$(ticks)"
sleep "$seconds"
after="$(ticks)"
kill -0 "$pid" 2>/dev/null || { echo "sleuther ended early" >&2; exit 1; }
awk -v t="$((after - before))" -v hz="$hz" -v s="$seconds" 'BEGIN {
  cpu = t / hz
  printf "CPU time of a waiting sleuther over %d s: %.2f s (%.2f %% of one core)\n", s, cpu, 100 * cpu / s
}'
