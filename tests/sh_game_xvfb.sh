#!/usr/bin/env bash
# The whole game under X: start it from game/, wait for its window, check a
# screenshot (the player's circle at the window's centre, the life text),
# press Escape, answer the "Game Over" box and check the exit status 0.
# Usage: sh_game_xvfb.sh <source dir> <build dir> [<folder> <command> [<arg>...]]
# With a folder and a command (an installed launcher, say), the game is started
# by that command from that folder instead, and its start-up line names
# $QUORVEX_STARTED_AS.
# Runs in a private Xvfb when one can be started, else on the DISPLAY given.
set -u

src=${1:?source dir}
build=${2:?build dir}
bin="$build/Quorvex"
start_dir="$src/game"
start=("$bin")
if [ $# -ge 4 ]; then
    start_dir=$3
    shift 3
    start=("$@")
fi
started_as=${QUORVEX_STARTED_AS:-$bin}
[ -x "$bin" ] || { echo "FAIL: $bin not built"; exit 1; }
for tool in xdotool xprop import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

die() {
    echo "FAIL: $*"
    [ -f "$work/err" ] && { echo "---- game stderr (tail)"; tail -n 40 "$work/err"; }
    exit 1
}

if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 7 -screen 0 1600x1000x24 -nolisten tcp 7>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || die "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
fi
[ -n "${DISPLAY:-}" ] || die "no X display"
export ALSOFT_DRIVERS=null
# sanitized builds: leaks inside the GUI, font and GL libraries do not count
export LSAN_OPTIONS="suppressions=$src/tests/game_lsan.supp:print_suppressions=0"

# wait_for COMMAND...: retries COMMAND until it succeeds, for at most 60 s
wait_for() {
    for _ in $(seq 600); do
        "$@" && return 0
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Windows titled Quorvex, of the given _NET_WM_WINDOW_TYPE (NORMAL or DIALOG)
find_window() {
    local w
    for w in $(xdotool search --name '^Quorvex$' 2>/dev/null); do
        if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1"; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
game_window() { game_win=$(find_window NORMAL); }
box_window() { box_win=$(find_window DIALOG); }

# pixel FILE X Y: "r,g,b" of one pixel, 0-255
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

(cd "$start_dir" && exec "${start[@]}") >"$work/out" 2>"$work/err" &
game_pid=$!

wait_for game_window || die "the game window did not appear"
wait_for xdotool getwindowgeometry "$game_win" >/dev/null || die "no geometry"
eval "$(xdotool getwindowgeometry --shell "$game_win")"
[ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 800 ] || die "window is ${WIDTH}x${HEIGHT}, expected 1280x800"
# Let a few frames be drawn, then look at the screen.
sleep 1
import -window root "$work/shot.png" || die "screenshot failed"
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -ge 3 ] || die "the screen is blank ($colours colours)"
IFS=, read -r cr cg cb <<<"$(pixel "$work/shot.png" $((X + 640)) $((Y + 400)))"
# the player's circle: red life - 1, green pulsing, no blue
[ "$cr" -ge 60 ] && [ "$cr" -le 99 ] && [ "$cb" -eq 0 ] && [ "$cg" -gt 0 ] ||
    die "no player circle at the window's centre (pixel $cr,$cg,$cb)"
# the life text: red pixels in its strip at (20, 780)
red=$(convert "$work/shot.png" -crop "200x20+$((X + 20))+$((Y + 780))" +repage \
    -fx '(r > 0.5 && g < 0.1 && b < 0.1) ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:)
[ "$red" -gt 20 ] || die "no life text ($red red pixels)"

xdotool windowfocus --sync "$game_win" 2>/dev/null || xdotool windowfocus "$game_win"
xdotool key --clearmodifiers Escape
wait_for box_window || die "the Game Over box did not appear"
xdotool windowfocus --sync "$box_win" 2>/dev/null || xdotool windowfocus "$box_win"
xdotool key Return

status=
for _ in $(seq 600); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        wait "$game_pid"
        status=$?
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || die "the game did not end after the box was closed"
game_pid=
[ "$status" = 0 ] || die "exit status $status, expected 0"
grep -qF "$started_as is starting ..." "$work/err" || die "no start-up line"
grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' "$work/err" && die "sanitizer report"
echo "whole game: window, frame, Escape and Game Over box passed"
