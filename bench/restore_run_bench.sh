#!/usr/bin/env bash
# A restore into an empty folder side by side with the backup it comes from
# and with rsync -a of the same tree, warm cache, printed as ratios:
#   restore / backup     (both write every file into an empty folder)
#   restore / rsync -a
# Every measurement is repeated BENCH_ROUNDS times (default 3) and the
# medians compared; the restored tree is checked against the source once.
# Usage: bench/restore_run_bench.sh [build/brevanolith]
# The tree (BENCH_SMALL_FILES files of 1-8 KiB in BENCH_FOLDERS folders;
# defaults 200000 and 2000) is made once under BENCH_DIR (default
# /tmp/bv-restore-bench).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-restore-bench}
large=0 mib=0
generated_tree 3   # the backup, the restore and the rsync copy
warm_cache "$dir/src"
windows() { echo "C:$(echo "$1" | tr / '\\')"; }

# The restore puts the backup of "$dir/out/src" (kept as "$dir/bv/src") back
# into "$dir/out/src", which each round removes first.
profile="$dir/restore.bu"
printf 'BrevanolithProfile;\nPathnames=Relative;\nTarget="%s"\n\t;\nBackup=\n\t +"%s\\*.*"\n\t;\nRestore=\n\t +"%s\\*.*"\n\t;\nEndBrevanolithProfile;\n' \
    "$(windows "$dir/bv")" "$(windows "$dir/out/src")" "$(windows "$dir/out/src")" >"$profile"

rounds=${BENCH_ROUNDS:-3}

backup=() restore=() rs=()
for ((r = 0; r < rounds; ++r)); do
    fresh bv
    backup+=("$(seconds "$exe" "-s:$(windows "$dir/src")\\*.*" "-d:$dir/bv" -run:invisible)")
    sync
    fresh out
    restore+=("$(seconds "$exe" "-r:$profile" -run:invisible)")
    fresh rs
    rs+=("$(seconds rsync -a "$dir/src/" "$dir/rs/")")
done
if [[ -n $(rsync -ain --delete "$dir/src/" "$dir/out/src/" | head -5) ]]; then
    echo "the restored tree differs from the source:" >&2
    rsync -ain --delete "$dir/src/" "$dir/out/src/" | head -5 >&2
    exit 1
fi
t_b=$(median "${backup[@]}")
t_r=$(median "${restore[@]}")
t_rs=$(median "${rs[@]}")
echo "tree: $small files of 1-8 KiB in $folders folders; medians of $rounds rounds"
echo "restore into an empty folder: ${t_r}s  backup ${t_b}s  rsync -a ${t_rs}s"
echo "ratio restore/backup $(ratio "$t_r" "$t_b") (goal <= 1.2), restore/rsync $(ratio "$t_r" "$t_rs") (goal <= 0.5)"
