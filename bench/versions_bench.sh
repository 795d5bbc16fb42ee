#!/usr/bin/env bash
# What keeping versions costs a backup: a run that replaces 1% of 200,000
# small files, with versions (-ops:o: each replaced copy is first given a
# second name in the versions folder, and the folder is pruned at the end)
# and without, on two backups of the same tree. Each round touches a new 1%
# of the source and then runs both, in turns first, so that a machine
# getting busier or quieter weighs on both alike; the medians are compared.
# The goal is a ratio of at most 1.1.
# Usage: bench/versions_bench.sh [build/brevanolith]
# BENCH_SMALL_FILES files of 1-8 KiB in BENCH_FOLDERS folders (defaults
# 200000, 2000), made once under BENCH_DIR (default /tmp/bv-versions-bench);
# BENCH_ROUNDS rounds (default 5).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-versions-bench}
rounds=${BENCH_ROUNDS:-5}
large=0 mib=0
generated_tree 3   # two backups and the versions
plain=("$exe" "-s:$src_windows" "-d:$dir/plain" -run:invisible -ops:-o "-logname:$dir/plain.bul")
versions=("$exe" "-s:$src_windows" "-d:$dir/versions" -run:invisible -ops:o "-logname:$dir/versions.bul")

fresh plain; fresh versions
"${plain[@]}"; "${versions[@]}"
sync

with=(); without=()
for ((r = 0; r < rounds; ++r)); do
    python3 - "$dir/src" "$small" "$folders" "$((11 + r))" <<'PY'
import os, random, sys
root, small, folders, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rnd = random.Random(seed)
for i in rnd.sample(range(small), max(1, small // 100)):
    path = f"{root}/d{i % folders}/f{i}"
    size = os.path.getsize(path)
    with open(path, "wb") as out:
        out.write(rnd.randbytes(size))
PY
    sync
    if ((r % 2 == 0)); then
        without+=("$(seconds "${plain[@]}")"); sync
        with+=("$(seconds "${versions[@]}")"); sync
    else
        with+=("$(seconds "${versions[@]}")"); sync
        without+=("$(seconds "${plain[@]}")"); sync
    fi
done
t_with=$(median "${with[@]}"); t_without=$(median "${without[@]}")
kept=$(find "$dir/versions/.brevanolith-versions" -type f | wc -l)
echo "tree: $small files of 1-8 KiB in $folders folders; 1% replaced per round; medians of $rounds rounds"
echo "with versions ${t_with}s (rounds: ${with[*]}), without ${t_without}s (rounds: ${without[*]})"
echo "ratio $(ratio "$t_with" "$t_without") (goal: at most 1.10); versions kept: $kept"
