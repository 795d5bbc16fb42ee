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
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-report-bench}
small=${BENCH_SMALL_FILES:-200000}
folders=${BENCH_FOLDERS:-2000}
need=$(( small * 5 / 1024 * 2 + 1024 ))   # MiB: the tree and its backup
free=$(df -Pm "$(dirname "$dir")" | awk 'NR==2 {print $4}')
if (( free < need )); then
    echo "only ${free} MiB free under $(dirname "$dir"), ${need} MiB needed: scale down with BENCH_*" >&2
    exit 1
fi
mkdir -p "$dir"
export BREVANOLITH_HOME="$dir/home"
mkdir -p "$BREVANOLITH_HOME"
stamp="$dir/.generated-$small-$folders"
if [[ ! -e $stamp ]]; then
    rm -rf "$dir/src" "$dir/tgt"
    python3 - "$dir/src" "$small" "$folders" <<'PY'
import os, random, sys
root, small, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(42)
for f in range(folders):
    os.makedirs(f"{root}/d{f}", exist_ok=True)
for i in range(small):
    with open(f"{root}/d{i % folders}/f{i}", "wb") as out:
        out.write(rnd.randbytes(rnd.randint(1024, 8192)))
PY
    # The backup the report compares with: the program's own copy.
    "$exe" "-s:$dir/src/*.*" "-d:$dir/tgt" "-logname:$dir/backup.bul" -run:invisible
    sync
    touch "$stamp"
fi
find "$dir/src" "$dir/tgt" -type f -print0 | xargs -0 cat >/dev/null   # warm cache

seconds() { # command... -> wall seconds; peak memory (KiB) into $dir/peak
    /usr/bin/time -o "$dir/time" -f '%e %M' "$@" >/dev/null 2>&1 || true
    awk '{print $2}' "$dir/time" >"$dir/peak"
    awk '{print $1}' "$dir/time"
}
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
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
