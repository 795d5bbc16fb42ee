#!/usr/bin/env bash
# A person verifies a profile's backup from the profile window (Actions >
# Verify Backup...): a file changed by the backup's disk (one bit, size and
# time kept) is found in the progress window, the person agrees to mark it,
# and the next backup copies it again, after which a scrub finds it whole.
source "$(dirname "$0")/scenario.sh"
scenario_begin "$@"

mkdir -p "$WORK/source/photos"
for i in $(seq 1 30); do head -c $((i * 5000)) /dev/urandom >"$WORK/source/photos/p$i.jpg"; done
"$PROGRAM" -s:"$WORK/source/*.*" -d:"$WORK/backup" --save-profile "$WORK/daily.bu" >/dev/null
"$PROGRAM" -b:"$WORK/daily.bu" -run:console >"$WORK/backup.out" 2>&1 || fail "the backup failed"
damaged=$WORK/backup/source/photos/p17.jpg
python3 - "$damaged" <<'FLIP'
import os, sys
path = sys.argv[1]
st = os.stat(path)
with open(path, "r+b") as f:
    f.seek(4321)
    byte = f.read(1)[0]
    f.seek(4321)
    f.write(bytes([byte ^ 0x04]))
os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
FLIP
copied_time=$(stat -c %Y "$damaged")

start_program -o:"$WORK/daily.bu"
profile=$(wait_for_window '^daily\.bu - Brevanolith$')
press "$profile" alt+a v                      # Actions > Verify Backup...
wait_for_window "^'daily\.bu' Verification Progress Brevanolith$" >/dev/null
question=$(wait_for_window '^Warning - Brevanolith$')
screenshot asked >/dev/null
press "$question" alt+y                       # Yes: mark the damaged file
_marked() { (($(stat -c %Y "$damaged") < copied_time)); }
wait_until "the damaged file is marked" _marked
_scrub_ended() {
    "$PROGRAM" --print-log "$WORK/daily.bul" 2>/dev/null | grep -q 'Damaged files marked for the next backup: 1\.'
}
wait_until "the verification ended" _scrub_ended
screenshot verified >/dev/null
"$PROGRAM" --print-log "$WORK/daily.bul" | grep -q 'The backup file is damaged' ||
    fail "the log does not name the damaged file"

press "$profile" alt+f x                      # File > Exit
expect_exit 0

"$PROGRAM" -b:"$WORK/daily.bu" -run:console >"$WORK/backup.out" 2>&1 || fail "the second backup failed"
cmp -s "$WORK/source/photos/p17.jpg" "$damaged" || fail "the marked file was not copied again"
"$PROGRAM" --scrub "$WORK/backup" -run:console >"$WORK/scrub.out" 2>&1 ||
    fail "the scrub after the backup found something ($(grep -i files "$WORK/scrub.out"))"
pass
