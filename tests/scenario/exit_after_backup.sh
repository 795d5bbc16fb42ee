#!/usr/bin/env bash
# A person opens a profile, shows the profile summary, backs up, and leaves
# with File > Exit: the program ends with status 0, the backup is there, and
# the preference changed in the session is in the settings store.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

mkdir -p "$WORK/source/letters"
for i in $(seq 1 20); do echo "letter $i" >"$WORK/source/letters/letter-$i.txt"; done
"$PROGRAM" -s:"$WORK/source/*.*" -d:"$WORK/backup" --save-profile "$WORK/daily.bu" >/dev/null
[[ $(setting MainWindow ShowSummary) != 1 ]] || fail "the summary pane is shown already"

start_program -o:"$WORK/daily.bu"
profile=$(wait_for_window '^daily\.bu - Brevanolith$')
press "$profile" alt+v s                      # View > Show Profile Summary
press "$profile" alt+a b                      # Actions > Start Backup
progress=$(wait_for_window "^'daily\.bu' Backup Progress Brevanolith$")
wait_for_file "$WORK/backup/source/letters/letter-20.txt"
wait_for_file "$WORK/daily.bul"
screenshot backed-up >/dev/null

press "$profile" alt+f x                      # File > Exit
expect_exit 0
[[ $(setting MainWindow ShowSummary) == 1 ]] || fail "the changed preference was not saved"
cmp -s "$WORK/source/letters/letter-7.txt" "$WORK/backup/source/letters/letter-7.txt" ||
    fail "the backup is not a copy of the source"
pass
