#!/usr/bin/env bash
# Screenshots of the windows under Xvfb, to look at before calling a window
# done: the log viewer on a real run's log with warnings and errors, its find
# dialog, the details of a row, the history window, a run's progress window
# (mid-copy, at "Done"), its question about a newer target, a verification
# of the backup (asking to mark a damaged file, and at its end), the network
# password dialog, and the profile window on the same tree (new, checked and
# excluded folders with the backup's statuses, the destination list open, the
# Actions menu, the context menu; the restore tree in the restore direction, narrowed to two
# files, with its context menu and the Restore Version dialog of a file kept in three
# versions), every option page of a new profile, the report dialog with
# its log options, the drive test dialog with the report of a test, and the
# scheduler window with two tasks and its task dialog.
#   scripts/screenshots.sh [OUTPUT_FOLDER]   (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=$(realpath -m "${1:-$build/screenshots}")
cmake --build "$build" -j2 --target brevanolith bv_ui_screenshots >/dev/null

work=$(mktemp -d /tmp/bv-screenshots-XXXXXX)
trap 'rm -rf "$work"' EXIT
export BREVANOLITH_HOME=$work/home
unset DISPLAY WAYLAND_DISPLAY
program=$PWD/$build/brevanolith

# A small tree backed up twice: the second run meets a missing source (an
# error) and target files newer than their sources (warnings).
mkdir -p "$work/src/documents" "$work/src/photos"
for i in $(seq 1 24); do echo "report $i" >"$work/src/documents/report-$i.txt"; done
head -c 200000 /dev/urandom >"$work/src/photos/holiday.jpg"
"$program" -s:"$work/src/*.*" -d:"$work/backup" -logname:"$work/run.bul" -log:a >/dev/null || true
for i in 3 7; do
    target=$(find "$work/backup" -name "report-$i.txt")
    echo "edited on the backup" >"$target"
    touch -d '+1 day' "$target"
done
echo "changed" >>"$work/src/documents/report-5.txt"
echo "new" >"$work/src/documents/new-notes.txt"
"$program" -s:"$work/src/*.*,$work/missing/*.*" -d:"$work/backup" -logname:"$work/run.bul" \
    -log:a -ops:n >/dev/null 2>&1 || true

# Two more changes of one report, backed up with versions kept: the restore
# tree's Restore Version lists them.
for draft in 2 3; do
    echo "draft $draft" >>"$work/src/documents/report-5.txt"
    touch -d "-$draft hours" "$work/src/documents/report-5.txt"
    "$program" -s:"$work/src/*.*" -d:"$work/backup" -logname:"$work/run.bul" -ops:o >/dev/null 2>&1 || true
done

# The scheduler's pictures write a crontab of their own, never the user's.
printf '#!/bin/sh\nf="%s/crontab.txt"\ncase "$1" in\n-l) [ -f "$f" ] && exec cat "$f"; exit 0;;\n-) cat >"$f";;\nesac\n' \
    "$work" >"$work/crontab-program"
chmod +x "$work/crontab-program"
export BREVANOLITH_CRONTAB=$work/crontab-program

mkdir -p "$out"
xvfb-run -a -s "-screen 0 2800x2000x24" env QT_QPA_PLATFORM=xcb \
    "$build/tests/ui/bv_ui_screenshots" "$out" "$work/run.bul" "$work/src" "$work/backup"
ls -1 "$out"/*.png
