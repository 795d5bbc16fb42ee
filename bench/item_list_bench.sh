#!/usr/bin/env bash
# A profile that names every file of a folder as an item of its own against
# one that names the folder, on the same files, side by side:
#   full backup      items / folder
#   nothing changed  items / folder
# Goal: the item list at most 2 times the folder. Each round runs both, one
# after the other, into fresh targets; the medians of BENCH_ROUNDS rounds
# (default 5) are compared.
# Usage: bench/item_list_bench.sh [build/brevanolith]
# The folder (BENCH_ITEMS files of 1 KiB, default 100000) is made once under
# BENCH_DIR (default /tmp/bv-item-bench).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-item-bench}
items=${BENCH_ITEMS:-100000}
rounds=${BENCH_ROUNDS:-5}
need_space $((items * 3 * 8 / 1024 + 256))
mkdir -p "$dir"
stamp="$dir/src/.generated-$items"
if [[ ! -e $stamp ]]; then
    rm -rf "$dir/src"
    python3 - "$dir/src/files" "$items" <<'PY'
import os, sys
root, items = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
for i in range(items):
    with open(f"{root}/file-{i:06d}.txt", "wb") as out:
        out.write(bytes(1024))
PY
    touch "$stamp"
fi
export BREVANOLITH_HOME="$dir/home"
mkdir -p "$BREVANOLITH_HOME"
find "$dir/src" -type f -print0 | xargs -0 cat >/dev/null   # warm cache

# profile FILE TARGET < ITEMS: a backup profile with those items (host paths,
# one a line).
cat >"$dir/profile.py" <<'PY'
import sys
out, target = sys.argv[1:]
items = sys.stdin.read().split("\n")[:-1]
lines = ["BrevanolithProfile;", f'Target="{target}"', ";", "Backup="]
lines += [(" +" if i == 0 else ",+") + f'"{item}"' for i, item in enumerate(items)]
lines += [";", "EndBrevanolithProfile;", ""]
open(out, "wb").write(("\ufeff" + "\n".join(lines)).encode("utf-16-le"))
PY
profile() { python3 "$dir/profile.py" "$@"; }
echo "$dir/src/files/*.*" | profile "$dir/folder.bu" "$dir/folder-target"
find "$dir/src/files" -type f | sort | profile "$dir/items.bu" "$dir/items-target"

run() { seconds "$exe" "-b:$dir/$1.bu" "-logname:$dir/$1.bul" -run:invisible; }

full_items=(); full_folder=(); same_items=(); same_folder=()
for ((r = 0; r < rounds; ++r)); do
    fresh items-target; full_items+=("$(run items)"); m_items=$(cat "$dir/peak")
    fresh folder-target; full_folder+=("$(run folder)"); m_folder=$(cat "$dir/peak")
    same_items+=("$(run items)")
    same_folder+=("$(run folder)")
done
f_i=$(median "${full_items[@]}"); f_f=$(median "${full_folder[@]}")
s_i=$(median "${same_items[@]}"); s_f=$(median "${same_folder[@]}")
echo "$items files in one folder; medians of $rounds rounds"
echo "full backup:     items ${f_i}s  folder ${f_f}s  ratio $(ratio "$f_i" "$f_f") (goal <= 2)"
echo "nothing changed: items ${s_i}s  folder ${s_f}s  ratio $(ratio "$s_i" "$s_f") (goal <= 2)"
echo "peak memory:     items $((m_items / 1024)) MiB, folder $((m_folder / 1024)) MiB"
