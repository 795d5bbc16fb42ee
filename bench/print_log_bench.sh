#!/usr/bin/env bash
# `brevanolith --print-log` of a log of 1,000,000 records (BENCH_RECORDS)
# side by side with `gzip -dc` of the same text (printed once, gzipped with
# the default settings), both into /dev/null; the medians of BENCH_ROUNDS
# interleaved rounds (default 5). Goal: the print at most as long as gzip.
# Usage: bench/print_log_bench.sh   (from a build with the windows, for the
# log generator of log_viewer_timing)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_support.sh
build=${BUILD_DIR:-build}
records=${BENCH_RECORDS:-1000000}
rounds=${BENCH_ROUNDS:-5}
dir=$(mktemp -d /tmp/bv-print-log-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export BREVANOLITH_HOME=$dir/home QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/log_viewer_timing" --generate "$dir/big.bul" "$records"
"$build/brevanolith" --print-log "$dir/big.bul" >"$dir/big.txt"
gzip -k "$dir/big.txt"
echo "log: $records records, $(($(stat -c %s "$dir/big.bul") / 1048576)) MiB;" \
    "text $(($(stat -c %s "$dir/big.txt") / 1048576)) MiB, gzipped" \
    "$(($(stat -c %s "$dir/big.txt.gz") / 1048576)) MiB"
rm "$dir/big.txt"
print=(); unzip=()
for ((r = 0; r < rounds; ++r)); do
    print+=("$(seconds "$build/brevanolith" --print-log "$dir/big.bul")")
    unzip+=("$(seconds gzip -dc "$dir/big.txt.gz")")
done
t_print=$(median "${print[@]}"); t_unzip=$(median "${unzip[@]}")
echo "--print-log ${t_print}s  gzip -dc ${t_unzip}s  ratio $(ratio "$t_print" "$t_unzip")" \
    "(goal <= 1); medians of $rounds rounds"
