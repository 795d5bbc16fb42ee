#!/usr/bin/env bash
# A run started minimised from the command line stays minimised while it
# copies (its window never jumps back up as its texts change), and the
# process ends with the run's status when the window closes by itself.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

# Enough files, in folders of changing depth and name length, for the run to
# take a while and the window to show many different paths meanwhile.
python3 - "$WORK/source" <<'MAKE'
import os, sys
for i in range(200):
    folder = os.path.join(sys.argv[1], "folder-%d" % i, "sub-" * (i % 7) + "deeper-%d" % i)
    os.makedirs(folder)
    for j in range(100):
        with open(os.path.join(folder, "file-%d-%s.txt" % (j, "n" * (j % 40))), "w") as f:
            f.write("x" * (j * 7))
MAKE

start_program -s:"$WORK/source/*.*" -d:"$WORK/backup" -run:min -ops:x
progress=$(wait_for_any_window 'Progress Brevanolith$')
wait_until "the progress window is minimised" in_state "$progress" Iconic
screenshot minimised >/dev/null
# Until the process ends, the window is minimised or gone.
while kill -0 "$PROGRAM_PID" 2>/dev/null; do
    state=$(window_state "$progress")
    [[ -z $state || $state == Iconic || $state == Withdrawn ]] ||
        fail "the progress window came up ($state) while the run went on"
    sleep 0.05
done
expect_exit 0
[[ $(find "$WORK/backup/source" -type f | wc -l) -eq 20000 ]] || fail "the backup is incomplete"
pass
