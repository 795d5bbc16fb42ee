#!/usr/bin/env bash
# Builds every test program, the window tests and the scenarios included,
# with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ (or
# $SANITIZE_BUILD_DIR), then runs them all: a fault either finds ends its
# program, which fails its test. tests/sanitizer/ holds the few reports of
# system libraries that are left out, each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SANITIZE_BUILD_DIR:-build-sanitize}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 -g1: quicker to build than the usual -O2 -g, and reports still name
# files and lines.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DBREVANOLITH_WERROR=ON \
    -DBREVANOLITH_BENCH=OFF -DBREVANOLITH_SANITIZE=address,undefined \
    "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
suppressions=$PWD/tests/sanitizer
# Qt and the other system libraries are not instrumented: a freed object
# they still use is read unseen. Freed memory is filled, so that such a read
# (a window deleted under its own menu's handler, say) faults and is reported
# with its stack instead of reading what the object held.
export ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:max_free_fill_size=4096
export LSAN_OPTIONS=suppressions=$suppressions/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Every wait of a scenario gets more time: the instrumented program is slower.
export SCENARIO_TIME_SCALE=3
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" --timeout 1800
