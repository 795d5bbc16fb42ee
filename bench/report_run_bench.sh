#!/usr/bin/env bash
# A compare report as the dry run before a backup, side by side with the dry
# run rsync users take, on one generated tree that a backup has copied and
# nothing has changed since, warm cache:
#   brevanolith -report:compare,text into a file  against  rsync -ain --delete
#   peak memory of the report run
# Each is repeated BENCH_ROUNDS times (default 3) and the medians compared.
# Usage: bench/report_run_bench.sh [build/brevanolith]
# The tree (BENCH_SMALL_FILES files of 1-8 KiB in BENCH_FOLDERS folders;
# defaults 200000 and 2000) and its backup are made once under BENCH_DIR
# (default /tmp/bv-report-bench).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-report-bench}
small=${BENCH_SMALL_FILES:-200000}
folders=${BENCH_FOLDERS:-2000}
need=$(( small * 5 / 1024 * 2 + 1024 ))   # MiB: the tree and its backup
need_space "$need"
mkdir -p "$dir"
export BREVANOLITH_HOME="$dir/home"
mkdir -p "$BREVANOLITH_HOME"
stamp="$dir/.generated-$small-$folders"
if [[ ! -e $stamp ]]; then
    rm -rf "$dir/tgt"
    make_tree "$dir/src" "$small" "$folders"
    # The backup the report compares with: the program's own copy.
    "$exe" "-s:$dir/src/*.*" "-d:$dir/tgt" "-logname:$dir/backup.bul" -run:invisible
    sync
    touch "$stamp"
fi
find "$dir/src" "$dir/tgt" -type f -print0 | xargs -0 cat >/dev/null   # warm cache

rounds=${BENCH_ROUNDS:-3}

bv=(); rs=(); peak=0
for ((r = 0; r < rounds; ++r)); do
    bv+=("$(seconds "$exe" "-s:$dir/src/*.*" "-d:$dir/tgt" -report:compare,text \
        "-reportname:$dir/report.txt" "-logname:$dir/report.bul" -log:c -run:invisible)")
    peak=$(( $(cat "$dir/peak") > peak ? $(cat "$dir/peak") : peak ))
    rs+=("$(seconds rsync -ain --delete "$dir/src/" "$dir/tgt/src/")")
done
t_bv=$(median "${bv[@]}"); t_rs=$(median "${rs[@]}")
# The report must have seen every file as matching, or the race was unfair.
matching=$(iconv -f UTF-16 -t UTF-8 "$dir/report.txt" | grep -c ' : Matching' || true)

echo "tree: $small files of 1-8 KiB in $folders folders, backed up, nothing changed; medians of $rounds rounds"
echo "compare report:  brevanolith ${t_bv}s  rsync -ain --delete ${t_rs}s  ratio $(ratio "$t_bv" "$t_rs") (goal at most 0.50)"
echo "files reported matching: $matching of $small"
echo "peak memory:     $((peak / 1024)) MiB (goal under 200 MiB)"
