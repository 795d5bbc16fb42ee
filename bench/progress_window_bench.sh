#!/usr/bin/env bash
# The full backup of the generated tree in the progress window against the
# same run on the terminal, side by side (goal: the window within 5%).
# The window runs on the offscreen platform and closes itself at the end
# (-ops:x); the terminal run writes its plain progress lines into a file.
# Each is repeated BENCH_ROUNDS times (default 3), alternating, into a fresh
# target, and the medians compared.
# Usage: bench/progress_window_bench.sh [build/brevanolith]
# The tree is the one of copy_run_bench.sh (same BENCH_* settings, made once
# under BENCH_DIR, default /tmp/bv-run-bench).
set -euo pipefail
source "$(dirname "$0")/bench_support.sh"
exe=$(realpath "${1:-build/brevanolith}")
dir=${BENCH_DIR:-/tmp/bv-run-bench}
generated_tree 1
warm_cache "$dir/src"

rounds=${BENCH_ROUNDS:-3}
terminal=(); window=()
run_terminal() {
    fresh bv
    sync # the last run's writes are not left to slow this one
    terminal+=("$(seconds env -u DISPLAY -u WAYLAND_DISPLAY "$exe" "-s:$src_windows" "-d:$dir/bv" -run:console)")
}
run_window() {
    fresh bv
    sync
    window+=("$(seconds env DISPLAY=:99 QT_QPA_PLATFORM=offscreen "$exe" "-s:$src_windows" "-d:$dir/bv" -ops:x </dev/null)")
    # The window closes itself only after a finished run: check it copied.
    [[ -e "$dir/bv" ]] || { echo "the window's run copied nothing" >&2; exit 1; }
}
# Each goes first in every other round, so neither always follows the other.
for ((r = 0; r < rounds; ++r)); do
    if ((r % 2 == 0)); then
        run_terminal
        run_window
    else
        run_window
        run_terminal
    fi
done
rm -rf "${dir:?}/bv"
t_term=$(median "${terminal[@]}"); t_win=$(median "${window[@]}")
echo "tree: $small files of 1-8 KiB in $folders folders + $large x $mib MiB; medians of $rounds rounds"
echo "full backup: terminal ${t_term}s  progress window ${t_win}s  ratio $(ratio "$t_win" "$t_term")"
echo "rounds: terminal ${terminal[*]}; window ${window[*]}"
