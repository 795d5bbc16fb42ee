#!/usr/bin/env bash
# The log viewer against `brevanolith --print-log` on the same log of
# 1,000,000 records (BENCH_RECORDS), side by side: time to the first 100 rows
# on screen, time to the whole log loaded, peak memory; then a sort by the
# message column, which runs on the viewer's worker: its time, and the
# longest the window waited meanwhile (goal: no wait the user notices).
# Goals: first rows within a tenth of the print time, the whole log within
# 1.5 times it, below 300 bytes a record.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
records=${BENCH_RECORDS:-1000000}
dir=$(mktemp -d /tmp/bv-logview-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export BREVANOLITH_HOME=$dir/home QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
log=$dir/big.bul
"$build/log_viewer_timing" --generate "$log" "$records"
echo "log: $records records, $(($(stat -c %s "$log") / 1024 / 1024)) MiB"

start=$(date +%s%N)
/usr/bin/time -f '%M' -o "$dir/print.mem" "$build/brevanolith" --print-log "$log" >/dev/null
print_ms=$((($(date +%s%N) - start) / 1000000))
print_kib=$(cat "$dir/print.mem")

"$build/log_viewer_timing" "$log" | tee "$dir/viewer.txt"
first=$(awk '/^first_100_rows_ms/ {print $2}' "$dir/viewer.txt")
loaded=$(awk '/^loaded_ms/ {print $2}' "$dir/viewer.txt")
peak=$(awk '/^peak_kib/ {print $2}' "$dir/viewer.txt")

printf '\n%-28s %12s %12s\n' "" "viewer" "--print-log"
printf '%-28s %12s %12s\n' "first 100 rows (ms)" "$first" "-"
printf '%-28s %12s %12s\n' "whole log (ms)" "$loaded" "$print_ms"
printf '%-28s %12s %12s\n' "peak memory (KiB)" "$peak" "$print_kib"
awk '/^sort_by_message_ms|^longest_wait_while_sorting_ms/ {
    printf "%-28s %12s\n", $1, $2 }' "$dir/viewer.txt"
awk -v f="$first" -v l="$loaded" -v p="$print_ms" 'BEGIN {
    printf "first rows / print: %.3f (goal <= 0.1)\nloaded / print:     %.2f (goal <= 1.5)\n", f / p, l / p }'
