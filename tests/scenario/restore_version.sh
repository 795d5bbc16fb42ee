#!/usr/bin/env bash
# A person brings back an earlier version from the profile window: a report
# changed twice over three backups that keep versions, then overwritten by
# today's work; in the restore tree, Actions > Restore Version... lists its
# copies, the person picks the oldest (End, Restore), and the progress
# window's restore puts it back, with its own time.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

source=$WORK/source
mkdir -p "$source/docs"
report=$source/docs/report.txt
"$PROGRAM" -s:"$source/docs/*.*" -d:"$WORK/backup" -ops:o --save-profile "$WORK/kept.bu" >/dev/null
year=2021
for text in first second third; do
    echo "$text draft" >"$report"
    touch -d "$year-01-01 12:00" "$report"
    "$PROGRAM" -b:"$WORK/kept.bu" -run:console >"$WORK/backup.out" 2>&1 || fail "backup $text failed"
    year=$((year + 1))
done
[[ $(find "$WORK/backup/.brevanolith-versions" -type f | wc -l) == 2 ]] ||
    fail "the backups kept $(find "$WORK/backup/.brevanolith-versions" -type f | wc -l) versions"
echo "today's work" >"$report"

_runs_ended() {
    [[ $("$PROGRAM" --print-log "$WORK/kept.bul" 2>/dev/null | grep -c 'Total files actually copied') \
        -ge $1 ]]
}

start_program -o:"$WORK/kept.bu"
window=$(wait_for_window '^kept\.bu - Brevanolith$')
press "$window" alt+v m                       # View > Show Restore Mode
# The restore tree: its root, opened, and the report below it. Whether the
# folder or the file is current when the command comes, its copies are the
# report's.
press "$window" Home Right Down
press "$window" alt+a o                       # Actions > Restore Version...
dialog=$(wait_for_window '^Restore Version$')
screenshot listed >/dev/null
press "$dialog" End alt+r                     # the oldest copy, Restore
wait_for_window "^'kept\.bu' Restore Progress Brevanolith$" >/dev/null
wait_until "the restore ended" _runs_ended 4
screenshot restored >/dev/null
[[ $(cat "$report") == "first draft" ]] || fail "the report holds '$(cat "$report")'"
[[ $(date -r "$report" +%Y-%m-%d) == 2021-01-01 ]] || fail "the report's time is $(date -r "$report")"

press "$window" alt+f x                       # File > Exit
expect_exit 0
pass
