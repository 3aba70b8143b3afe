#!/usr/bin/env bash
# The game on a desktop too small for its 1280 x 800 window: a private X
# server with a 1366 x 768 screen and a window manager (openbox), as on the
# most common laptop panel. The window opens at a smaller 16:10 size with the
# whole picture scaled into it (the player's circle at its centre, the life
# text in view, the cave), the crosshair where the pointer is; F11 fills the
# screen with the picture letterboxed, the crosshair again under the pointer;
# Alt+Enter gives the window back, where it stood. Another window taking
# the focus pauses the game, also right after the toggle: the "Paused"
# picture stays still, the focus coming back alone does not end it, a key
# does, and Escape pressed on return ends the game at once (the "Game Over"
# box, exit status 0).
# Usage: sh_game_screen.sh <source dir> <build dir> [<zip>]
# Linux: the build's Quorvex from game/. Windows: the Quorvex.exe of the zip,
# unpacked and run under wine in a wine session of its own on that screen
# (wine keeps the screen size of the X server its server started on), with a
# prefix of its own beside the build's.
set -u

src=${1:?source dir}
build=${2:?build dir}
zip=${3:-}
. "$src/tests/support/quorvex_bin.sh"
[ -z "$windows" ] || [ -n "$zip" ] || { echo "FAIL: a Windows build is tested from its zip: no zip given"; exit 1; }
for tool in Xvfb openbox xdotool xwininfo xmessage import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

SCREEN_W=1366
SCREEN_H=768
work=$(mktemp -d)
game_pid=
wm_pid=
other_pid=
if [ -n "$windows" ]; then
    . "$src/scripts/wine-session.sh"
else
    . "$src/tests/support/xvfb.sh"
fi
. "$src/tests/support/box.sh"
cleanup() {
    [ -n "$game_pid" ] && end_session "$game_pid"
    [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    if [ -n "$windows" ]; then wine_session_stop; else xvfb_stop; fi
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

die() {
    echo "FAIL: $*"
    [ -f "$work/err" ] && { echo "---- game stderr (tail)"; tail -n 40 "$work/err"; }
    exit 1
}

screen=(-screen 0 "${SCREEN_W}x${SCREEN_H}x24")
if [ -n "$windows" ]; then
    wine_session_start "$build" "$build/wine-prefix-${SCREEN_W}x${SCREEN_H}" "${screen[@]}" ||
        die "no wine session on a ${SCREEN_W}x${SCREEN_H} screen"
else
    xvfb_start "${screen[@]}" || die "Xvfb did not start"
fi
openbox --sm-disable >"$work/wm" 2>&1 &
wm_pid=$!
export ALSOFT_DRIVERS=null
export LSAN_OPTIONS="suppressions='$src/tests/support/game_lsan.supp':print_suppressions=0"

# wait_for COMMAND...: retries COMMAND until it succeeds, for at most 60 s
# (scaled), while the game runs
wait_for() { wait_until 60 --while "$game_pid" "$@"; }
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if ! wait_until 10 --while "$wm_pid" wm_up; then
    kill -0 "$wm_pid" 2>/dev/null || { wait "$wm_pid"; wm_status=$?; wm_pid=; }
    die "the window manager did not start (${wm_status:+openbox: $(exit_reason "$wm_status"), }DISPLAY $DISPLAY):" \
        "$(tail -n 5 "$work/wm")"
fi

game_window() { game_win=$(find_window NORMAL); }
box_window() { box_win=$(find_window DIALOG); }
# the client area of the game's window on the screen: X Y W H (a window
# manager's frame is around it, not in it)
client_area() {
    local info
    info=$(xwininfo -id "$game_win" 2>/dev/null) || return 1
    X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    W=$(sed -n 's/^ *Width: *//p' <<<"$info")
    H=$(sed -n 's/^ *Height: *//p' <<<"$info")
    [ -n "$X" ] && [ -n "$W" ]
}
shot() { import -window root "$work/$1.png" || die "screenshot $1 failed"; }
# count FILE W H X Y FX: how many pixels of the region satisfy FX (slow:
# for small regions)
count() {
    convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage -fx "$6" -format '%[fx:int(mean*w*h+0.5)]' info:
}
RED='(r > 0.4 && g < 0.25 && b < 0.25) ? 1 : 0'
# above FILE W H X Y MIN|MAX PERCENT: how many pixels of the region have
# their smallest (MIN: 94 for white) or largest (MAX: 0 for any light)
# colour component above PERCENT
above() {
    convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage -channel RGB -separate -evaluate-sequence "$6" \
        -threshold "$7%" -format '%[fx:int(mean*w*h+0.5)]' info:
}
# red FILE X Y: the red pixels of the 21 x 21 square around (X, Y), "x y" lines
red() {
    convert "$work/$1.png" -crop "21x21+$(($2 - 10))+$(($3 - 10))" +repage -depth 8 txt:- |
        awk -F'[,: ()]+' -v x0=$(($2 - 10)) -v y0=$(($3 - 10)) \
            'NR > 1 && $3 > 100 && $4 < 64 && $5 < 64 { print x0 + $1, y0 + $2 }' | sort
}
# crosshair AT ELSEWHERE X Y: the centre "x y" of the red pixels around
# (X, Y) in the shot AT that the shot ELSEWHERE (the pointer away) lacks: the
# crosshair, whatever red monster may be near; nothing when there are fewer
# than 8 of them
crosshair() {
    comm -23 <(red "$1" "$3" "$4") <(red "$2" "$3" "$4") |
        awk '{ x += $1; y += $2; n++ } END { if (n >= 8) printf "%d %d\n", x / n + 0.5, y / n + 0.5 }'
}
# point_at X Y: the pointer moved there in two steps (a pointer already in
# place would send no motion)
point_at() {
    xdotool mousemove "$(($1 + 7))" "$(($2 + 5))"
    xdotool mousemove "$1" "$2"
}
# at_pointer SHOT BEFORE X Y: SHOT taken, and in it the crosshair (against
# BEFORE) within 2 pixels of (X, Y)
at_pointer() {
    local got cx cy
    shot "$1"
    got=$(crosshair "$1" "$2" "$3" "$4")
    [ -n "$got" ] || return 1
    read -r cx cy <<<"$got"
    [ $((cx - $3)) -ge -2 ] && [ $((cx - $3)) -le 2 ] && [ $((cy - $4)) -ge -2 ] && [ $((cy - $4)) -le 2 ]
}
# aim WHAT PX PY QX QY: the crosshair under the pointer at two points of the
# screen, each shot against the other (both inside the picture); each shot
# once the crosshair has followed the pointer there (or the bound ran out)
aim() {
    local what=$1 got
    shot "$what-0"
    point_at "$2" "$3"
    wait_until 10 --while "$game_pid" at_pointer "$what-p" "$what-0" "$2" "$3"
    point_at "$4" "$5"
    wait_until 10 --while "$game_pid" at_pointer "$what-q" "$what-p" "$4" "$5"
    for pair in "p q $2 $3" "q p $4 $5"; do
        set -- $pair
        got=$(crosshair "$what-$1" "$what-$2" "$3" "$4")
        [ -n "$got" ] || die "$what: no crosshair at the pointer ($3, $4)"
        read -r cx cy <<<"$got"
        [ $((cx - $3)) -ge -2 ] && [ $((cx - $3)) -le 2 ] && [ $((cy - $4)) -ge -2 ] && [ $((cy - $4)) -le 2 ] ||
            die "$what: the crosshair is at ($cx, $cy), the pointer at ($3, $4)"
    done
}
# picture WHAT PX PY PW PH: the shot WHAT taken, and in it the picture
# scaled into that rectangle of the screen: the player's circle at its
# centre, the life text at its bottom left, the cave's outlines; status 1
# with what is wrong in $why
picture() {
    local what=$1 px=$2 py=$3 pw=$4 ph=$5 r g b lit text
    shot "$what"
    IFS=, read -r r g b <<<"$(convert "$work/$what.png" -crop "1x1+$((px + pw / 2))+$((py + ph / 2))" +repage \
        -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:)"
    why="$what: no player circle at the picture's centre (pixel $r,$g,$b)"
    [ "$r" -ge 60 ] && [ "$r" -le 99 ] && [ "$b" -eq 0 ] && [ "$g" -gt 0 ] || return 1
    text=$(count "$what" $((pw * 200 / 1280)) $((ph * 20 / 800)) $((px + pw * 20 / 1280)) $((py + ph * 780 / 800)) "$RED")
    why="$what: no life text at the picture's bottom ($text red pixels)"
    [ "$text" -gt 15 ] || return 1
    lit=$(above "$what" "$pw" "$ph" "$px" "$py" Min 60)
    why="$what: no cave in the picture ($lit light pixels)"
    [ "$lit" -gt 1500 ]
}

game_dir=$src/game
if [ -n "$windows" ]; then
    mkdir -p "$work/unpacked"
    (cd "$work/unpacked" && cmake -E tar xf "$zip") || die "cannot unpack $zip"
    game_dir=$(echo "$work"/unpacked/*/)
    run_bin=("$src/scripts/wine-run.sh" ./Quorvex.exe)
fi
(cd "$game_dir" && KORVANE_WINE_TIMEOUT=$(scaled 300) exec setsid "${run_bin[@]}") >"$work/out" 2>"$work/err" &
game_pid=$!

# ---- the window: the largest 16:10 size that fits, the picture scaled into it
wait_for game_window || die "the game window did not appear"
wait_for client_area || die "no geometry"
win_w=$W win_h=$H
[ $((W * 10)) -eq $((H * 16)) ] && [ "$W" -lt 1280 ] || die "the window is ${W}x${H}: not a smaller 16:10 one"
[ "$Y" -ge 0 ] && [ $((Y + H)) -le "$SCREEN_H" ] && [ "$X" -ge 0 ] && [ $((X + W)) -le "$SCREEN_W" ] ||
    die "the window (${W}x${H} at $X,$Y) does not fit the ${SCREEN_W}x${SCREEN_H} screen"
xdotool windowactivate --sync "$game_win" 2>/dev/null || xdotool windowactivate "$game_win"
# the picture once drawn at the window's size
wait_for picture window "$X" "$Y" "$W" "$H" || die "$why"
aim window $((X + W * 3 / 4)) $((Y + H / 4)) $((X + W / 5)) $((Y + H * 2 / 3))
convert "$work/window-p.png" -crop "${W}x${H}+$X+$Y" +repage "$build/screen-window-shot.png" 2>/dev/null

# the other window that takes the focus later, opened now so that it is
# there at once then; the game's window gets the focus back
xmessage -geometry +0+0 "another window" &
other_pid=$!
other_win=
other_shown() { other_win=$(xdotool search --class xmessage 2>/dev/null | tail -1) && [ -n "$other_win" ]; }
wait_until 10 --while "$other_pid" other_shown || die "the other window did not appear"
xdotool windowactivate --sync "$game_win" 2>/dev/null || xdotool windowactivate "$game_win"
# (a settling pause of the window manager's, a duration by design)
sleep 0.5
client_area || die "no geometry"
win_x=$X win_y=$Y

# ---- full screen: the picture as large as the screen's height allows, black bars beside it
xdotool key F11
full() { client_area && [ "$W" = "$SCREEN_W" ] && [ "$H" = "$SCREEN_H" ]; }
wait_for full || die "F11: the window is ${W}x${H} at $X,$Y, not the whole ${SCREEN_W}x${SCREEN_H} screen"
pic_w=$((SCREEN_H * 16 / 10)) # 1228: the height decides
bar=$(((SCREEN_W - pic_w) / 2))
wait_for picture full "$bar" 0 "$pic_w" "$SCREEN_H" || die "$why"
for side in 0 $((SCREEN_W - bar + 2)); do
    lit=$(above full $((bar - 2)) "$SCREEN_H" "$side" 0 Max 0)
    [ "$lit" -eq 0 ] || die "full screen: $lit lit pixels in the black bar at x $side"
done
aim full $((bar + pic_w * 2 / 3)) $((SCREEN_H / 5)) $((bar + pic_w / 6)) $((SCREEN_H * 3 / 4))
convert "$work/full-p.png" "$build/screen-full-shot.png" 2>/dev/null
xdotool keydown Alt_L key Return keyup Alt_L
back() { client_area && [ "$W" = "$win_w" ] && [ "$H" = "$win_h" ]; }
wait_for back || die "Alt+Enter: the window is ${W}x${H}, not its ${win_w}x${win_h} again"
# ---- the focus taken by another window right after the toggle (a switch
# away, not the toggle's own focus change): paused, still, until a key
xdotool windowactivate "$other_win"
# where it stood before full screen, not moved by the round trip
[ "$X" = "$win_x" ] && [ "$Y" = "$win_y" ] ||
    die "Alt+Enter: the window came back at $X,$Y, not at $win_x,$win_y where it stood"
# paused: the picture dimmed, its only bright white the words (the cave's
# white outlines dimmed grey), which stand below the picture's centre; the
# top of the picture, where the other window may stand, is left out
paused() {
    client_area || return 1
    shot "$1"
    local words all
    all=$(above "$1" "$W" $((H * 5 / 6)) "$X" $((Y + H / 6)) Min 94)
    words=$(above "$1" "$W" $((H / 6)) "$X" $((Y + H / 2)) Min 94)
    [ "$words" -gt 100 ] && [ "$words" -eq "$all" ]
}
wait_for paused pause1 || die "no paused picture after the focus went to another window right after a toggle"
convert "$work/pause1.png" -crop "${W}x${H}+$X+$Y" +repage "$build/screen-paused-shot.png" 2>/dev/null
# still for 1.5 s (a duration by design)
sleep 1.5
shot pause2
# still A B: how many pixels differ between the shots, in the picture below its top
low() { convert "$work/$1.png" -crop "${W}x$((H * 5 / 6))+$X+$((Y + H / 6))" +repage "$work/low-$1.png"; }
still() { low "$1" && low "$2" && compare -metric AE "$work/low-$1.png" "$work/low-$2.png" null: 2>&1 | cut -d' ' -f1; }
[ "$(still pause1 pause2)" = 0 ] || die "the paused picture changed ($(still pause1 pause2) pixels): the game ran on"
xdotool windowactivate --sync "$game_win" 2>/dev/null || xdotool windowactivate "$game_win"
# and for a second with the focus back (a duration by design)
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$game_win" ]; }
wait_for focused || die "the focus did not come back to the game"
sleep 1
shot pause3
[ "$(still pause1 pause3)" = 0 ] || die "the focus coming back alone ended the pause"
xdotool key a
running() {
    shot "$1"
    [ "$(above "$1" "$W" $((H * 5 / 6)) "$X" $((Y + H / 6)) Min 94)" -gt 1500 ]
}
wait_for running run1 || die "a key did not end the pause"

# ---- away again, and Escape on return ends the game at once
xdotool windowactivate --sync "$other_win" 2>/dev/null || xdotool windowactivate "$other_win"
wait_for paused pause4 || die "no paused picture the second time"
xdotool windowactivate --sync "$game_win" 2>/dev/null || xdotool windowactivate "$game_win"
wait_for focused || die "the focus did not come back to the game the second time"
escaped=$SECONDS
xdotool key Escape
wait_for box_window || die "the Game Over box did not appear after Escape on return"
[ $((SECONDS - escaped)) -le 3 ] || die "the Game Over box took $((SECONDS - escaped)) s after Escape"
xdotool windowactivate --sync "$box_win" 2>/dev/null || xdotool windowfocus "$box_win"
xdotool key Return
wait_exit "$game_pid" || die "the game did not end after the box was closed"
game_pid=
[ "$exit_status" = 0 ] || die "$(exit_reason "$exit_status"), expected exit status 0"
grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' "$work/err" && die "sanitizer report"
echo "small screen${windows:+ (Windows, from $zip)}: a ${win_w}x${win_h} window, its picture and aim, full screen" \
    "letterboxed and its aim, back with Alt+Enter, the pause on focus loss and Escape on return passed"
