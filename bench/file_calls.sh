#!/usr/bin/env bash
# The file calls a key costs: one node's visits under strace, each call on a
# game file counted against the key that led to it. On a network mount each
# call is at least one round trip.
#
#   bench/file_calls.sh [BUILD_DIR]     (needs strace)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
command -v strace >/dev/null || { echo "bench/file_calls.sh: needs strace (apt-get install strace)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP:-}" ] && trap - EXIT
mkdir -p "$work/bin" "$work/traces"
ln -s "$build/restart" "$work/bin/restart"
ln -s "$build/nightly" "$work/bin/nightly"
# The driver starts "sleuther" from its build directory: this one traces it.
cat >"$work/bin/sleuther" <<WRAP
#!/bin/sh
exec strace -f -s 256 -e trace=openat,close,read,write,pread64,pwrite64,fcntl,newfstatat,rename,unlink,fsync,getdents64,link,ftruncate,fallocate,sync_file_range -o "$work/traces/visit.\$\$" "$build/sleuther" "\$@"
WRAP
chmod +x "$work/bin/sleuther"
for seed in 11 12 13 14 15; do
  "$build/tests/sleuther_stress" --build "$work/bin" --nodes 1 --visits 3 --seed "$seed" >/dev/null
done
python3 "$here/file_calls.py" "$work"/traces/*
