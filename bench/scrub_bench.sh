#!/usr/bin/env bash
# The cost of proving a backup whole, side by side on one generated tree,
# warm cache, printed as ratios:
#   full backup keeping hashes  against the same backup with -ops:-k  (at most 1.1)
#   --scrub of the backup       against find -type f -exec cat {} + >/dev/null
#                               over the same files                   (at most 1.2)
#                               and rsync -a --checksum --dry-run against an
#                               identical copy                        (below 1)
#   peak memory of the backup and of the scrub
# Every measurement is repeated BENCH_ROUNDS times (default 3), the tools
# taking turns, and the medians compared.
# Usage: bench/scrub_bench.sh [build/brevanolith]
# The tree (BENCH_SMALL_FILES files of 1-8 KiB in BENCH_FOLDERS folders, plus
# BENCH_LARGE_FILES files of BENCH_LARGE_MIB MiB; defaults 200000, 2000, 20,
# 100) is made once under BENCH_DIR (default /tmp/bv-scrub-bench).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-scrub-bench}
generated_tree 3
rounds=${BENCH_ROUNDS:-3}
# The arguments of a full backup into the folder named.
backup() { echo "-s:$src_windows" "-d:$dir/$1" -name:r -run:invisible "-logname:$dir/$1.bul" -log:c; }

# Full backups, with and without hashes, each into an empty folder.
find "$dir/src" -type f -print0 | xargs -0 cat >/dev/null   # warm cache
with=(); without=()
for ((r = 0; r < rounds; ++r)); do
    fresh plain; without+=("$(seconds "$exe" $(backup plain) -ops:-k)")
    fresh hashed; with+=("$(seconds "$exe" $(backup hashed))"); m_backup=$(cat "$dir/peak")
done
t_with=$(median "${with[@]}"); t_without=$(median "${without[@]}")
[[ -s $dir/hashed/.brevanolith-index.db ]] || { echo "the backup kept no index" >&2; exit 1; }

# The scrub of the hashed backup against reading the same files, and against
# rsync comparing it with an identical copy by checksums. The index and the
# source are not read by cat: only the backup's files.
sync
find "$dir/hashed" -type f -print0 | xargs -0 cat >/dev/null   # warm cache
scrub=(); cat_all=(); rsync_sum=()
for ((r = 0; r < rounds; ++r)); do
    scrub+=("$(seconds "$exe" --scrub "$dir/hashed" -run:invisible "-logname:$dir/scrub.bul" -log:c)")
    m_scrub=$(cat "$dir/peak")
    cat_all+=("$(seconds sh -c "cd '$dir/hashed' && find . -type f ! -name '.brevanolith-index.db*' -exec cat {} + >/dev/null")")
    rsync_sum+=("$(seconds rsync -a --checksum --dry-run --exclude=.brevanolith-index.db "$dir/src/" "$dir/hashed/")")
done
t_scrub=$(median "${scrub[@]}"); t_cat=$(median "${cat_all[@]}"); t_rsync=$(median "${rsync_sum[@]}")
"$exe" --scrub "$dir/hashed" -run:invisible "-logname:$dir/scrub.bul" -log:c ||
    { echo "the scrub found the backup not whole (status $?)" >&2; exit 1; }

echo "tree: $small files of 1-8 KiB in $folders folders + $large x $mib MiB; medians of $rounds rounds; $(nproc) processors"
echo "full backup:  with hashes ${t_with}s  without ${t_without}s  ratio $(ratio "$t_with" "$t_without")"
echo "scrub:        ${t_scrub}s  cat ${t_cat}s  ratio $(ratio "$t_scrub" "$t_cat")"
echo "              rsync -a --checksum --dry-run ${t_rsync}s  ratio $(ratio "$t_scrub" "$t_rsync")"
echo "peak memory:  backup $((m_backup / 1024)) MiB, scrub $((m_scrub / 1024)) MiB"
