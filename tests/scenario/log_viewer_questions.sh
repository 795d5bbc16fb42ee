#!/usr/bin/env bash
# The log viewer's questions can be answered and the window closed: a file
# that is no log shows its error once, and a log that changed is asked about
# once for each change, a No included.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

echo hi >"$WORK/x.bul"
never_show '^Reload log\?$'
start_program -o:"$WORK/x.bul"
error=$(wait_for_window '^Brevanolith - Error$')
press "$error" Return
log_window=$(wait_for_window 'x\.bul - Brevanolith$')
press "$log_window" alt+f c                   # File > Close
expect_exit 0
never_show ''

# A real log, then a second run that adds to it while the window shows it.
mkdir -p "$WORK/source"
echo one >"$WORK/source/one.txt"
run() { "$PROGRAM" -s:"$WORK/source/*.*" -d:"$WORK/backup" -logname:"$WORK/run.bul" -log:a \
    -run:console >/dev/null 2>&1; }
run
start_program -o:"$WORK/run.bul"
log_window=$(wait_for_window 'run\.bul - Brevanolith$')
# Edit > Find opens once the log is read: then the window knows the file as
# it was.
visit_find() {
    press "$log_window" ctrl+f
    press "$(wait_for_window '^Log Find$')" Escape
    wait_for_no_window '^Log Find$'
}
visit_find
echo two >"$WORK/source/two.txt"
run
# Back from the Find dialog, the window is active again.
visit_find
question=$(wait_for_window '^Reload log\?$')
screenshot reload-question >/dev/null
press "$question" n                           # No
wait_for_no_window '^Reload log\?$'
never_show '^Reload log\?$'
press "$log_window" alt+f c
expect_exit 0
pass
