#!/usr/bin/env bash
# One node's visits on a shared mount against the local disk: the same
# scripted caller (one seed) plays four visits in a fresh game directory on
# each, through the stress driver; best of three runs each.
#
#   bench/shared_mount.sh BUILD_DIR MOUNTED_DIR
#
# Prints the prompts, the seconds on each and the cost a prompt adds; the
# game directory made under MOUNTED_DIR is removed afterwards.
set -euo pipefail
build=$(cd "$1" && pwd)
shared=$2
[ -d "$shared" ] || { echo "bench/shared_mount.sh: $shared is not a directory" >&2; exit 2; }
dir=$(mktemp -d "$shared/sleuther-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# The seconds and prompts of one run of the driver.
solo() {
  local out
  out=$("$build/tests/sleuther_stress" --build "$build" --nodes 1 --visits 4 --seed 7 "$@") ||
    { echo "bench/shared_mount.sh: the visits failed ($*):" >&2; echo "$out" >&2; exit 1; }
  sed -n 's/^stress: [0-9]* visits .* \([0-9]*\) prompts answered .*, \([0-9.]*\) s$/\2 \1/p' <<<"$out"
}
best() {  # best NAME ARGS...: the fastest of three runs into NAME_s, and the prompts
  local run seconds count fastest=""
  for run in 1 2 3; do
    rm -rf "$dir/game" && mkdir -p "$dir/game"
    read -r seconds count < <(solo "${@:2}")
    fastest=$(awk -v a="$seconds" -v b="$fastest" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  printf -v "$1_s" '%s' "$fastest"
  prompts=$count
}
best local
best shared --dirs "$dir/game,$dir/game"
awk -v l="$local_s" -v s="$shared_s" -v p="$prompts" 'BEGIN {
  printf "one node, 4 visits, %d prompts: %.1f s on the local disk, %.1f s on %s; a visit %.2f s against %.2f s, %+.1f ms a prompt on the mount\n",
    p, l, s, "'"$shared"'", s / 4, l / 4, (s - l) * 1000 / p }'
