#!/usr/bin/env bash
# Whole runs of the program side by side with cp -a and rsync on one
# generated tree, warm cache, printed as ratios:
#   full backup            against cp -a and rsync -a
#   nothing changed        against rsync -a --delete
#   1% of the files touched against rsync -a --delete
#   peak memory of each program run
#   the floors beside them: a plain two-thread copy of the tree (against cp
#   -a), and a two-thread scan of both trees, with and without the read of
#   each entry's attributes (against rsync -a --delete); see floor_timing.cpp
#   processor seconds (user and system) of the full and unchanged runs: a
#   run that used about as many as its wall time on every core was bound by
#   the processors, one that used fewer waited (disk, locks, other work)
# Every measurement is repeated BENCH_ROUNDS times (default 3), each tool on
# its own copy, and the medians compared.
# Usage: bench/copy_run_bench.sh [build/brevanolith]
# floor_timing is taken from the program's build folder.
# The tree (BENCH_SMALL_FILES files of 1-8 KiB in BENCH_FOLDERS folders, plus
# BENCH_LARGE_FILES files of BENCH_LARGE_MIB MiB; defaults 200000, 2000, 20,
# 100) is made once under BENCH_DIR (default /tmp/bv-run-bench).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
floor=$(dirname "$exe")/floor_timing
[[ -x $floor ]] || { echo "$floor is missing: build the target floor_timing" >&2; exit 1; }
dir=${BENCH_DIR:-/tmp/bv-run-bench}
generated_tree 4   # the program, cp, rsync and the floor each copy it
warm_cache "$dir/src"

rounds=${BENCH_ROUNDS:-3}

full_bv=(); full_cp=(); full_rs=(); full_fl=(); cpu_bv=(); cpu_cp=(); cpu_rs=()
for ((r = 0; r < rounds; ++r)); do
    fresh bv; full_bv+=("$(seconds "$exe" "-s:$src_windows" "-d:$dir/bv" -run:invisible)"); m_full=$(cat "$dir/peak"); cpu_bv+=("$(cat "$dir/cpu")")
    fresh cp; full_cp+=("$(seconds cp -a "$dir/src/." "$dir/cp/")"); cpu_cp+=("$(cat "$dir/cpu")")
    fresh rs; full_rs+=("$(seconds rsync -a "$dir/src/" "$dir/rs/")"); cpu_rs+=("$(cat "$dir/cpu")")
    fresh fl; full_fl+=("$(seconds "$floor" copy "$dir/src" "$dir/fl")")
done
rm -rf "${dir:?}/fl"
t_bv=$(median "${full_bv[@]}"); t_cp=$(median "${full_cp[@]}"); t_rs=$(median "${full_rs[@]}")
t_fl=$(median "${full_fl[@]}")
# Every copy's data on disk before the incremental runs: a tree still in the
# cache has no blocks yet, and replacing its files would cost nothing.
sync
bv0=(); rs0=(); fl0=(); fla0=(); cpu_bv0=(); cpu_rs0=()
for ((r = 0; r < rounds; ++r)); do
    bv0+=("$(seconds "$exe" "-s:$src_windows" "-d:$dir/bv" -run:invisible -delete:minor)"); m_same=$(cat "$dir/peak"); cpu_bv0+=("$(cat "$dir/cpu")")
    rs0+=("$(seconds rsync -a --delete "$dir/src/" "$dir/rs/")"); cpu_rs0+=("$(cat "$dir/cpu")")
    fl0+=("$(seconds "$floor" scan "$dir/src" "$dir/rs")")
    fla0+=("$(seconds "$floor" scan --attributes "$dir/src" "$dir/rs")")
done
t_bv0=$(median "${bv0[@]}"); t_rs0=$(median "${rs0[@]}")
t_fl0=$(median "${fl0[@]}"); t_fla0=$(median "${fla0[@]}")
# 1% of the small files touched (new contents, same size), a new 1% each round.
bv1=(); rs1=()
for ((r = 0; r < rounds; ++r)); do
    python3 - "$dir/src" "$small" "$folders" "$((7 + r))" <<'PY'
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
    bv1+=("$(seconds "$exe" "-s:$src_windows" "-d:$dir/bv" -run:invisible -delete:minor)"); m_touch=$(cat "$dir/peak")
    rs1+=("$(seconds rsync -a --delete "$dir/src/" "$dir/rs/")")
    sync
done
t_bv1=$(median "${bv1[@]}"); t_rs1=$(median "${rs1[@]}")

echo "tree: $small files of 1-8 KiB in $folders folders + $large x $mib MiB; medians of $rounds rounds"
echo "full copy:       brevanolith ${t_bv}s  cp -a ${t_cp}s  rsync -a ${t_rs}s  ratio to cp $(ratio "$t_bv" "$t_cp"), to rsync $(ratio "$t_bv" "$t_rs")"
echo "nothing changed: brevanolith ${t_bv0}s  rsync -a --delete ${t_rs0}s  ratio $(ratio "$t_bv0" "$t_rs0")"
echo "floors:          two-thread copy ${t_fl}s, ratio to cp $(ratio "$t_fl" "$t_cp");" \
     "scan ${t_fl0}s, with attributes ${t_fla0}s, ratios to rsync --delete" \
     "$(ratio "$t_fl0" "$t_rs0") and $(ratio "$t_fla0" "$t_rs0")"
echo "1% touched:      brevanolith ${t_bv1}s  rsync -a --delete ${t_rs1}s  ratio $(ratio "$t_bv1" "$t_rs1")"
echo "processor time:  full: brevanolith $(median "${cpu_bv[@]}")s  cp -a $(median "${cpu_cp[@]}")s  rsync -a $(median "${cpu_rs[@]}")s;" \
     "unchanged: brevanolith $(median "${cpu_bv0[@]}")s  rsync -a --delete $(median "${cpu_rs0[@]}")s ($(nproc) processors)"
echo "peak memory:     full $((m_full / 1024)) MiB, unchanged $((m_same / 1024)) MiB, 1% $((m_touch / 1024)) MiB"
