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
wait_window() { wait_until "$1" --while "$game_pid" game_window; }
# game_state: what the game was when a wait ran out, in $state: its windows
# and its threads' stacks while it runs, else how it ended (a signal: a crash)
game_state() {
    local status
    if kill -0 "$game_pid" 2>/dev/null; then
        state="the game still runs; windows: $(windows_shown)"
        if command -v gdb >/dev/null; then
            state+=$'\n'$(timeout 60 gdb -batch -p "$game_pid" -ex 'thread apply all bt' 2>&1 |
                grep -E '^(Thread|#)' | head -n 60)
        fi
    else
        wait "$game_pid"
        status=$?
        game_pid=
        state="the game ended: $(exit_reason "$status")"
    fi
}
# the game's first frame drawn: more than two colours on the screen
frame_drawn() { [ "$(import -window root png:- 2>/dev/null | identify -format '%k' - 2>/dev/null)" -gt 2 ] 2>/dev/null; }

# Standard error closed: the next file opened would take descriptor 2, and
# the first log line would go into it (the X connection, which then hangs).
# (A sanitizer's report goes to a file: there is no standard error.)
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
(cd "$src/game" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$tmp/closed-asan" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$tmp/closed-ubsan" \
    exec setsid "${run_bin[@]}" -V DEBUG 2>&- >"$tmp/out") &
game_pid=$!
wait_window 60 || { game_state; fail "stderr closed: no game window within $(scaled 60) s: $state"; }
cat "$tmp"/closed-*san.* 2>/dev/null | grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' &&
    fail "stderr closed: sanitizer report: $(head -n 40 "$tmp"/closed-*san.*)"
stop_game
xvfb_stop

# The X server ends while the game runs: Xlib's default answer exits from
# Allegro's event thread, and Allegro's exit hook then waits for that thread.
xvfb_start || { echo "FAIL: Xvfb did not start"; exit 1; }
(cd "$src/game" && exec setsid "${run_bin[@]}") >"$tmp/out" 2>"$tmp/err" &
game_pid=$!
if wait_window 60; then
    # in its loop: its first frame drawn
    wait_until 30 --while "$game_pid" frame_drawn || { game_state; fail "server ended: no frame drawn: $state"; }
    xvfb_stop
    status=
    if wait_until 10 ended "$game_pid"; then
        wait "$game_pid"
        status=$?
        game_pid=
    fi
    if [ -z "$status" ]; then
        game_state
        fail "server ended: the game was still running $(scaled 10) s later: $state"
    else
        [ "$status" = 1 ] || fail "server ended: $(exit_reason "$status"), expected exit status 1"
        grep -qE "^ERROR:.* the connection to the X display :[0-9]+ was lost: the game ends" "$tmp/err" ||
            fail "server ended: no log line: $(tail -n 5 "$tmp/err")"
    fi
else
    game_state
    fail "server ended: no game window within $(scaled 60) s: $state; $(tail -n 5 "$tmp/err")"
fi
stop_game
grep -qE 'AddressSanitizer|runtime error' "$tmp/err" && fail "sanitizer report: $(grep -m3 -E 'AddressSanitizer|runtime error' "$tmp/err")"

finish "display: stderr closed and the X server ending passed"
