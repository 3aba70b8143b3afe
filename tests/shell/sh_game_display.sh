#!/usr/bin/env bash
# The game and its X display, on the real binary in private Xvfb servers:
# started with standard error closed (as some launchers do) it still opens
# its window, and when the X server ends under it (the player logs out) it
# ends by itself within a few seconds, with exit status 1 and a log line.
# Usage: sh_game_display.sh <source dir> <build dir>
set -u

src=${1:?source dir}
build=${2:?build dir}
. "$src/tests/support/quorvex_bin.sh"
. "$src/tests/support/checks.sh"
. "$src/tests/support/xvfb.sh"
[ -z "$windows" ] || { echo "FAIL: the X display cases are for the Linux build"; exit 1; }
for tool in Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
export ALSOFT_DRIVERS=null
# quoted: the sanitizers split their options at spaces
export LSAN_OPTIONS="suppressions='$src/tests/support/game_lsan.supp':print_suppressions=0"

game_pid=
stop_game() {
    # in a process group of its own (setsid)
    [ -n "$game_pid" ] && kill -- "-$game_pid" 2>/dev/null
    [ -n "$game_pid" ] && wait "$game_pid" 2>/dev/null
    game_pid=
}
trap 'stop_game; xvfb_stop; rm -rf "$tmp"' EXIT

# game_window: the game's main window on $DISPLAY (its box is a DIALOG)
. "$src/tests/support/box.sh"
game_window() { find_window NORMAL >/dev/null; }
# wait_window SECONDS: until the game's window shows, while the game runs
wait_window() {
    for _ in $(seq $(($1 * 10))); do
        game_window && return 0
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Standard error closed: the next file opened would take descriptor 2, and
# the first log line would go into it (the X connection, which then hangs).
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
(cd "$src/game" && exec setsid "${run_bin[@]}" -V DEBUG 2>&- >"$tmp/out") &
game_pid=$!
wait_window 60 || fail "stderr closed: no game window within 60 s"
stop_game
xvfb_stop

# The X server ends while the game runs: Xlib's default answer exits from
# Allegro's event thread, and Allegro's exit hook then waits for that thread.
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
(cd "$src/game" && exec setsid "${run_bin[@]}") >"$tmp/out" 2>"$tmp/err" &
game_pid=$!
if wait_window 60; then
    sleep 0.5
    xvfb_stop
    status=
    for _ in $(seq 100); do
        if ! kill -0 "$game_pid" 2>/dev/null; then
            wait "$game_pid"
            status=$?
            game_pid=
            break
        fi
        sleep 0.1
    done
    if [ -z "$status" ]; then
        fail "server ended: the game was still running 10 s later"
    else
        [ "$status" = 1 ] || fail "server ended: exit status $status, expected 1"
        grep -qE "^ERROR:.* the connection to the X display :[0-9]+ was lost: the game ends" "$tmp/err" ||
            fail "server ended: no log line: $(tail -n 5 "$tmp/err")"
    fi
else
    fail "server ended: no game window within 60 s: $(tail -n 5 "$tmp/err")"
fi
stop_game
grep -qE 'AddressSanitizer|runtime error' "$tmp/err" && fail "sanitizer report: $(grep -m3 -E 'AddressSanitizer|runtime error' "$tmp/err")"

finish "display: stderr closed and the X server ending passed"
