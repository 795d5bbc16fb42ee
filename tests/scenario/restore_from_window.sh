#!/usr/bin/env bash
# A person makes a profile by checking two folders in the backup tree (with
# the keyboard), backs up, loses three files, checks two of them in the
# restore tree and restores from the window: those two come back and the
# third stays gone, as rsync sees it. The same profile restored on the
# terminal does the same.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

source=$WORK/source
mkdir -p "$source/docs" "$source/photos" "$source/other"
for name in a b c d; do echo "letter $name" >"$source/docs/$name.txt"; done
for name in 1 2; do echo "photo $name" >"$source/photos/p$name.jpg"; done
echo "not backed up" >"$source/other/x.txt"
# The sources as a drive of their own: "S:" in the tree, right below C:.
export BREVANOLITH_DRIVES="S=$source"
profile_file=$WORK/made.bu
"$PROGRAM" -d:"$WORK/backup" --save-profile "$profile_file" >/dev/null

# The items of one list of the saved profile, one a line ("+S:\docs\*.*").
items() {
    "$PROGRAM" --print-profile "$profile_file" 2>/dev/null |
        sed -n "/^$1=/,/^\t;/p" | sed -n 's/^\t[ ,]\([+-]\)"\(.*\)"$/\1\2/p' | paste -sd ' '
}
_items_are() { [[ $(items "$1") == "$2" ]]; }
_items_differ() { [[ $(items "$1") != "$2" ]]; }

# keys KEYS...: the keys typed into the profile window in one go, fast
# enough that letters typed into a tree go to the name they spell. Letters
# typed within the toolkit's type-ahead interval (400 ms) of the last ones
# would add to that search instead of starting a new one, so each go starts
# after it.
keys() {
    activate "$window"
    sleep 0.5
    xdotool key --clearmodifiers --delay 30 "$@"
}

# change LIST EXPECTED KEYS...: presses the keys in the profile window and
# saves, until the saved list reads EXPECTED. A folder listed after the keys
# came leaves the list as it was (the keys are pressed again) or changes
# something else (Undo takes it back first).
change() {
    local list=$1 expected=$2
    shift 2
    local before deadline=$((SECONDS + SCENARIO_TIMEOUT))
    before=$(items "$list")
    while ((SECONDS < deadline)); do
        keys "$@" ctrl+s
        local settle=$((SECONDS + 3 * SCENARIO_TIME_SCALE))
        while ((SECONDS < settle)) && _items_are "$list" "$before" && [[ $before != "$expected" ]]; do
            sleep 0.1
        done
        _items_are "$list" "$expected" && return 0
        if _items_differ "$list" "$before"; then
            log "the keys $* changed $list to '$(items "$list")': undone, again"
            keys ctrl+z ctrl+s
            wait_until "$list is back to '$before'" _items_are "$list" "$before"
        fi
    done
    fail "$list never became '$expected' (it is '$(items "$list")')"
}

# _run_ended N: the log holds N run summaries.
_run_ended() {
    [[ $("$PROGRAM" --print-log "$WORK/made.bul" 2>/dev/null | grep -c 'Total files actually copied') \
        -ge $1 ]]
}

start_program -o:"$profile_file"
window=$(wait_for_window '^made\.bu - Brevanolith$')

# The backup tree has the focus. Home, End, Up: the last drive, S:; Right
# opens it; typing a name goes to it; Space checks it.
change Backup '+S:\docs\*.*' Home End Up Right d o c s space
change Backup '+S:\docs\*.* +S:\photos\*.*' p h o t o s space
# A profile made in the window restores what it backs up.
[[ $(items Restore) == '+S:\docs\*.* +S:\photos\*.*' ]] || fail "restore list: $(items Restore)"

press "$window" alt+a b                       # Actions > Start Backup
wait_for_window "^'made\.bu' Backup Progress Brevanolith$" >/dev/null
wait_until "the backup ended" _run_ended 1
cmp -s "$source/docs/d.txt" "$WORK/backup/docs/d.txt" || fail "docs were not backed up"
[[ ! -e $WORK/backup/other ]] || fail "an unchecked folder was backed up"
rm "$source/docs/a.txt" "$source/docs/b.txt" "$source/docs/c.txt"

# The restore tree: its roots unchecked, then a.txt and c.txt checked.
press "$window" alt+v m                       # View > Show Restore Mode
change Restore '' Home space Down space
change Restore '+S:\docs\a.txt' Home Right a period t x t space
change Restore '+S:\docs\a.txt +S:\docs\c.txt' c period t x t space
[[ $(items Backup) == '+S:\docs\*.* +S:\photos\*.*' ]] || fail "the backup list changed"
screenshot restore-tree-chosen >/dev/null

press "$window" alt+a r Return                # Actions > Start Restore
_restore_asked_or_started() {
    [[ -n $(find_windows '^Restore\?$') || -n $(find_windows "^'made\.bu' Restore Progress") ]]
}
wait_until "the restore is asked about or started" _restore_asked_or_started
question=$(find_windows '^Restore\?$' | head -n 1)
[[ -z $question ]] || press "$question" alt+r   # "Do you really want to start a restore?"
wait_for_window "^'made\.bu' Restore Progress Brevanolith$" >/dev/null
wait_until "the restore ended" _run_ended 2
screenshot restored >/dev/null

# What rsync would still copy from the backup: b.txt alone. (The folder's
# own time is the source's: only files were chosen for the restore.)
expect_only_b() {
    local differences
    differences=$(rsync -ain --omit-dir-times "$WORK/backup/docs/" "$source/docs/"
        rsync -ain --omit-dir-times "$WORK/backup/photos/" "$source/photos/")
    [[ $differences == '>f+++++++++ b.txt' ]] || fail "$1: rsync sees '$differences'"
}
expect_only_b "after the restore from the window"

rm "$source/docs/a.txt" "$source/docs/c.txt"
"$PROGRAM" -r:"$profile_file" -run:console >"$WORK/terminal.out" 2>&1 ||
    fail "the restore on the terminal ended with $? ($(tail -n 3 "$WORK/terminal.out"))"
expect_only_b "after the restore on the terminal"

press "$window" alt+f x                       # File > Exit
expect_exit 0
pass
