# Scenarios: the real program on a real X server with a real window manager,
# driven only from outside its process, as a person would drive it.
#
# A scenario is a bash script beside this file (tests/scenario/CMakeLists.txt
# makes each one a test, scenario_NAME) that CTest runs with the program's
# path as its one argument. It reads like this:
#
#     source "$(dirname "$0")/scenario.sh"
#     scenario_begin "$@"                       # Xvfb, openbox, a home of its own
#     start_program -o:"$WORK/daily.bu"         # sets PROGRAM_PID
#     window=$(wait_for_window '^daily\.bu - Brevanolith$')
#     press "$window" alt+f x                   # File > Exit
#     expect_exit 0                             # the process ends, with this status
#     pass
#
# Every server and program it starts is stopped when the script ends, however
# it ends. Each scenario has its own display (Xvfb picks a free number), its
# own BREVANOLITH_HOME, HOME and XDG folders under $WORK, so scenarios run in
# parallel and never touch the user's own files. Nothing waits a fixed time:
# every wait polls for what it waits for, up to a timeout (scaled by
# SCENARIO_TIME_SCALE on a slow machine). A failure leaves a screenshot and
# the program's output in $SCENARIO_ARTIFACTS (default: the build folder's
# scenario-artifacts), and `screenshot NAME` keeps one on purpose.

set -euo pipefail

SCENARIO_NAME=$(basename "$0" .sh)
SCENARIO_TIME_SCALE=${SCENARIO_TIME_SCALE:-1}
# Seconds that most waits allow: generous, since a loaded machine is slow, and
# spent only when something is wrong.
SCENARIO_TIMEOUT=$((60 * SCENARIO_TIME_SCALE))

_server_pids=()
PROGRAM_PID=

log() { printf '[%s] %s\n' "$SCENARIO_NAME" "$*" >&2; }

_stop_pid() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

_scenario_end() {
    local status=$?
    set +e
    if [[ -n $PROGRAM_PID ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
        ((status == 0)) || screenshot failure >/dev/null 2>&1
        _stop_pid "$PROGRAM_PID"
    fi
    local i
    for ((i = ${#_server_pids[@]} - 1; i >= 0; i--)); do
        _stop_pid "${_server_pids[i]}"
    done
    if ((status != 0)); then
        local out
        for out in "$WORK"/*.out; do
            [[ -s $out ]] || continue
            log "$(basename "$out" .out) said:"
            tail -n 40 "$out" >&2
            cp "$out" "$SCENARIO_ARTIFACTS/$SCENARIO_NAME-$(basename "$out")" 2>/dev/null
        done
    fi
    [[ -n ${WORK:-} && -d $WORK ]] && rm -rf "$WORK"
    exit "$status"
}

fail() {
    log "FAILED: $*"
    screenshot failure >/dev/null 2>&1 || true
    exit 1
}

pass() {
    log "passed"
    exit 0
}

# scenario_begin PROGRAM: the display, the window manager and the homes.
scenario_begin() {
    PROGRAM=$(realpath "$1")
    [[ -x $PROGRAM ]] || { echo "no program at $1" >&2; exit 2; }
    SCENARIO_ARTIFACTS=${SCENARIO_ARTIFACTS:-$(dirname "$PROGRAM")/scenario-artifacts}
    mkdir -p "$SCENARIO_ARTIFACTS"
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/bv-scenario-$SCENARIO_NAME-XXXXXX")
    trap _scenario_end EXIT
    trap 'exit 130' INT TERM

    export HOME=$WORK/home BREVANOLITH_HOME=$WORK/brevanolith
    export XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
    export XDG_CACHE_HOME=$WORK/home/.cache XDG_RUNTIME_DIR=$WORK/run
    mkdir -p "$HOME" "$BREVANOLITH_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # A scheduler window never reaches the user's crontab.
    export BREVANOLITH_CRONTAB=/bin/false
    unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
    export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC
    export QT_ACCESSIBILITY=0 NO_AT_BRIDGE=1

    # Xvfb writes the number of the display it took to the pipe.
    local number_file=$WORK/display
    mkfifo "$number_file.fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file.fifo" \
        >"$WORK/xvfb.out" 2>&1 &
    _server_pids+=($!)
    local number
    read -r -t "$SCENARIO_TIMEOUT" number <"$number_file.fifo" || fail "Xvfb did not start"
    export DISPLAY=:$number
    # The display's number comes as the server starts listening; on a busy
    # machine a client can still find it not answering, so the window
    # manager starts only once it answers, and again if it gave up.
    wait_until "the display answers" _display_answers
    _start_window_manager
    wait_until "the window manager runs" _window_manager_runs
    log "display $DISPLAY, home $WORK"
}

_display_answers() {
    xprop -root >/dev/null 2>&1
}

_WINDOW_MANAGER_PID=
_start_window_manager() {
    openbox --sm-disable >>"$WORK/openbox.out" 2>&1 &
    _WINDOW_MANAGER_PID=$!
    _server_pids+=($_WINDOW_MANAGER_PID)
}

_window_manager_runs() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$_WINDOW_MANAGER_PID" 2>/dev/null || _start_window_manager
    return 1
}

# never_show TITLE_REGEX: from now on every wait fails at once when a window
# with that title shows (never_show '' ends that).
UNWANTED_TITLE=
never_show() {
    UNWANTED_TITLE=$1
}
_check_unwanted() {
    [[ -z $UNWANTED_TITLE || -z $(find_windows "$UNWANTED_TITLE") ]] ||
        fail "a window titled /$UNWANTED_TITLE/ showed"
}

# wait_until WHAT COMMAND...: runs the command until it succeeds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + SCENARIO_TIMEOUT))
    until "$@"; do
        _check_unwanted
        ((SECONDS < deadline)) || fail "timed out waiting until $what"
        sleep 0.1
    done
    _check_unwanted
}

# start_program ARGUMENTS...: the program, as a desktop would start it (call
# it from the scenario's own shell, not in $(...): its status is waited for).
start_program() {
    "$PROGRAM" "$@" >>"$WORK/program.out" 2>&1 &
    PROGRAM_PID=$!
    log "started brevanolith $* (pid $PROGRAM_PID)"
}

# The visible windows whose title matches the extended regular expression.
find_windows() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}

# wait_for_window TITLE_REGEX: prints the id of a visible window with that title.
wait_for_window() {
    local pattern=$1 found deadline=$((SECONDS + SCENARIO_TIMEOUT))
    while :; do
        _check_unwanted
        found=$(find_windows "$pattern" | head -n 1)
        [[ -n $found ]] && break
        ((SECONDS < deadline)) || fail "no window titled /$pattern/ (open: $(window_titles | paste -sd '|'))"
        sleep 0.1
    done
    echo "$found"
}

# wait_for_any_window TITLE_REGEX: as wait_for_window, minimised or not: the
# window that the window manager keeps (it has a WM_STATE).
wait_for_any_window() {
    local pattern=$1 found deadline=$((SECONDS + SCENARIO_TIMEOUT)) id
    while :; do
        _check_unwanted
        found=
        for id in $(xdotool search --name "$pattern" 2>/dev/null || true); do
            [[ -n $(window_state "$id") ]] && found=$id && break
        done
        [[ -n $found ]] && break
        ((SECONDS < deadline)) || fail "no window titled /$pattern/ (open: $(window_titles | paste -sd '|'))"
        sleep 0.05
    done
    echo "$found"
}

# wait_for_no_window TITLE_REGEX
wait_for_no_window() {
    wait_until "no window is titled /$1/" _no_window "$1"
}
_no_window() {
    [[ -z $(find_windows "$1") ]]
}

# The titles of the program's visible top-level windows, one a line.
window_titles() {
    local id
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
        xdotool getwindowname "$id" 2>/dev/null || true
    done
}

# window_state ID: Normal, Iconic or Withdrawn, as the window manager keeps it.
window_state() {
    { xprop -id "$1" WM_STATE 2>/dev/null || true; } | sed -n 's/^[[:space:]]*window state: //p'
}

# in_state ID STATE: whether the window is in that state now.
in_state() {
    [[ $(window_state "$1") == "$2" ]]
}

# activate ID: gives the window the focus through the window manager.
activate() {
    local id=$1
    wait_until "window $id is active" _activate_once "$id"
}
_activate_once() {
    xdotool windowactivate "$1" >/dev/null 2>&1 || true
    [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]
}

# press ID KEYS...: activates the window, then types the keys one after the
# other as the keyboard would (xdotool key names: alt+f, x, Return).
press() {
    local id=$1
    shift
    activate "$id"
    local key
    for key in "$@"; do
        _check_unwanted
        xdotool key --clearmodifiers "$key"
    done
}

# click ID X Y: a left click at a point of the window.
click() {
    activate "$1"
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# expect_exit STATUS: waits for the program to end with this exit status.
expect_exit() {
    local expected=$1 deadline=$((SECONDS + SCENARIO_TIMEOUT))
    while kill -0 "$PROGRAM_PID" 2>/dev/null; do
        _check_unwanted
        ((SECONDS < deadline)) || fail "the program did not end (windows: $(window_titles | paste -sd '|'))"
        sleep 0.1
    done
    local status=0
    wait "$PROGRAM_PID" || status=$?
    PROGRAM_PID=
    [[ $status == "$expected" ]] || fail "the program ended with status $status, not $expected"
}

# wait_for_file PATH: until the file exists and is not empty.
wait_for_file() {
    wait_until "$1 exists" test -s "$1"
}

# screenshot NAME: the whole screen, kept as $SCENARIO_ARTIFACTS/SCENARIO-NAME.png.
screenshot() {
    local file=$SCENARIO_ARTIFACTS/$SCENARIO_NAME-$1.png
    import -window root "$file"
    echo "$file"
}


# setting SECTION ENTRY: a number the program keeps in its settings store
# (under the program's own key of the current user), empty when it has none.
setting() {
    sqlite3 -readonly "$BREVANOLITH_HOME/registry-user.db" "
        WITH RECURSIVE path(id, depth) AS (
            SELECT id, 0 FROM keys WHERE parent IS NULL
            UNION ALL
            SELECT k.id, p.depth + 1 FROM keys k JOIN path p ON k.parent = p.id
            WHERE k.fold = upper(CASE p.depth WHEN 0 THEN 'Software' WHEN 1 THEN 'Brevanolith'
                                              WHEN 2 THEN 'Brevanolith' ELSE '$1' END)
              AND p.depth < 4)
        SELECT hex(e.data) FROM entries e JOIN path p ON e.key = p.id
        WHERE p.depth = 4 AND e.fold = upper('$2');" 2>/dev/null |
        { read -r hex || true; [[ -n ${hex:-} ]] && echo $((16#${hex:6:2}${hex:4:2}${hex:2:2}${hex:0:2})); }
}
