#!/usr/bin/env bash
# Builds every fuzz target with clang (address and undefined-behaviour
# sanitizers on) and runs each for a short fixed time on an empty corpus, so
# that a change that breaks a target or makes it crash is seen.
# FUZZ_SECONDS sets the time per target (30), FUZZ_BUILD_DIR the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${FUZZ_BUILD_DIR:-fuzz-build}
seconds=${FUZZ_SECONDS:-30}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBREVANOLITH_FUZZ=ON -DBREVANOLITH_TESTS=OFF -DBREVANOLITH_BENCH=OFF \
    "${launcher[@]}" >/dev/null

targets=()
for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for target in "${targets[@]}"; do
    echo "== $target: ${seconds} s"
    mkdir -p "$work/$target"
    # A crash input is kept beside the build, where it can be replayed with
    # "$build_dir/$target" "$build_dir/crash-...".
    if ! "$build_dir/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$build_dir/$target-" -print_final_stats=1 "$work/$target" \
        >"$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log"
        failed+=("$target")
    else
        grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$work/$target.log" || true
    fi
done
if ((${#failed[@]})); then
    echo "fuzz targets failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz targets ran clean: ${targets[*]}"
