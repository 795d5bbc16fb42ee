# What the whole-run benchmarks share: the generated tree, the space check
# and the timing helpers. Sourced, with $dir set to the benchmark's folder.

# need_space MiB: stops the benchmark when the folder's volume has less.
need_space() {
    local free
    free=$(df -Pm "$(dirname "$dir")" | awk 'NR==2 {print $4}')
    if (($free < $1)); then
        echo "only ${free} MiB free under $(dirname "$dir"), $1 MiB needed: scale down with BENCH_*" >&2
        exit 1
    fi
}

# make_tree ROOT SMALL FOLDERS [LARGE MIB]: SMALL files of 1-8 KiB of random
# data spread over FOLDERS folders, and LARGE files of MIB MiB; the same
# names and sizes every time.
make_tree() {
    rm -rf "$1"
    python3 - "$1" "$2" "$3" "${4:-0}" "${5:-0}" <<'PY'
import os, random, sys
root, small, folders, large, mib = sys.argv[1], *map(int, sys.argv[2:])
rnd = random.Random(42)
for f in range(folders):
    os.makedirs(f"{root}/d{f}", exist_ok=True)
for i in range(small):
    with open(f"{root}/d{i % folders}/f{i}", "wb") as out:
        out.write(rnd.randbytes(rnd.randint(1024, 8192)))
for i in range(large):
    with open(f"{root}/large{i}", "wb") as out:
        for _ in range(mib):
            out.write(os.urandom(1 << 20))
PY
}

# generated_tree COPIES: the benchmark tree under $dir/src, made once for its
# sizes, after checking that the volume has room for it and COPIES copies.
# The sizes are $small files of 1-8 KiB in $folders folders, plus $large
# files of $mib MiB, taken from BENCH_SMALL_FILES, BENCH_FOLDERS,
# BENCH_LARGE_FILES and BENCH_LARGE_MIB (defaults 200000, 2000, 20, 100)
# unless the caller has set them. The program keeps its settings under
# $dir/home, and src_windows names the tree's files as a source item.
generated_tree() {
    small=${small:-${BENCH_SMALL_FILES:-200000}}
    folders=${folders:-${BENCH_FOLDERS:-2000}}
    large=${large:-${BENCH_LARGE_FILES:-20}}
    mib=${mib:-${BENCH_LARGE_MIB:-100}}
    need_space $(((small * 5 / 1024 + large * mib) * ($1 + 1) + 1024))
    mkdir -p "$dir"
    local stamp="$dir/src/.generated-$small-$folders-$large-$mib"
    if [[ ! -e $stamp ]]; then
        make_tree "$dir/src" "$small" "$folders" "$large" "$mib"
        touch "$stamp"
    fi
    export BREVANOLITH_HOME="$dir/home"
    mkdir -p "$BREVANOLITH_HOME"
    src_windows="C:$(echo "$dir/src" | tr / '\\')\\*.*"
}

# warm_cache FOLDER...: every file read once, so that the runs find them in
# the cache.
warm_cache() {
    find "$@" -type f -print0 | xargs -0 cat >/dev/null
}

# seconds COMMAND...: its wall seconds; its peak memory (KiB) into $dir/peak
# and the processor seconds it used (user and system) into $dir/cpu.
seconds() {
    /usr/bin/time -o "$dir/time" -f '%e %M %U %S' "$@" >/dev/null 2>&1 || true
    awk 'END {print $2}' "$dir/time" >"$dir/peak"
    awk 'END {print $3 + $4}' "$dir/time" >"$dir/cpu"
    awk 'END {print $1}' "$dir/time"
}
fresh() { rm -rf "${dir:?}/$1"; mkdir -p "$dir/$1"; sync; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
