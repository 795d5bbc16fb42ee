#!/usr/bin/env bash
# The profile window's backup tree expanding a folder of 100,000 files
# (BENCH_FILES): the longest gap between the ticks of a 10 ms timer while the
# rows arrive (goal: under 100 ms) and the time until the folder is whole.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
files=${BENCH_FILES:-100000}
dir=$(mktemp -d /tmp/bv-tree-fill-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export BREVANOLITH_HOME=$dir/home QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake --build "$build" -j2 --target tree_fill_timing >/dev/null
mkdir -p "$dir/big"
(cd "$dir/big" && seq -f 'file-%06g.txt' 1 "$files" | xargs touch)
"$build/tree_fill_timing" "$dir/big" | tee "$dir/timing.txt"
awk '/^longest_gap_ms/ { printf "longest gap: %d ms (goal < 100)\n", $2 }' "$dir/timing.txt"
