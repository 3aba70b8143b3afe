#!/usr/bin/env bash
# The whole game under X: start it, wait for its 1280 x 800 window titled
# "Quorvex", check a screenshot (the cave, the player's circle at the window's
# centre, the life text), fire with Ctrl and see the bullets, go full screen
# and back while firing (F11 only says why nothing happens without a window
# manager), steer with an arrow key and see the view move, press Escape,
# answer the "Game Over" box and check the exit status 0.
# Usage: sh_game_xvfb.sh <source dir> <build dir> [<zip> | <folder> <command> [<arg>...]]
# Linux: the build's Quorvex from game/, in a private Xvfb when one can be
# started, else on the DISPLAY given. With a folder and a command (an
# installed launcher, say), the game is started by that command from that
# folder instead, and its start-up line names $QUORVEX_STARTED_AS.
# Windows: the Quorvex.exe of the zip, unpacked into a temporary folder and
# run from there under wine, in a wine session of its own (its X server, its
# wine server, a prefix of its own beside the build's); every wait and
# every wine call is bounded. Then the zip's executable itself (windowed
# subsystem, icon, version, manifest) and the zip without its font, started
# as a double-click starts a program.
set -u

src=${1:?source dir}
build=${2:?build dir}
zip=
start_dir="$src/game"
start=()
if [ $# -ge 4 ]; then
    start_dir=$3
    shift 3
    start=("$@")
elif [ $# -eq 3 ]; then
    zip=$3
fi
. "$src/tests/support/quorvex_bin.sh"
[ -z "$windows" ] || [ -n "$zip" ] || { echo "FAIL: a Windows build is tested from its zip: no zip given"; exit 1; }
[ ${#start[@]} -eq 0 ] || run_bin=("${start[@]}")
started_as=${QUORVEX_STARTED_AS:-$shown_bin}
for tool in xdotool xprop import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
game_pid=
. "$src/tests/support/xvfb.sh"
session=
cleanup() {
    # the game runs in a session of its own (wine-run.sh, timeout, wine)
    [ -n "$game_pid" ] && end_session "$game_pid"
    if [ -n "$session" ]; then wine_session_stop; else xvfb_stop; fi
    rm -rf "$work"
}
trap cleanup EXIT

die() {
    echo "FAIL: $*"
    [ -f "$work/err" ] && { echo "---- game stderr (tail)"; tail -n 40 "$work/err"; }
    # what the screen showed: its windows, the one with the focus, a picture
    if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
        echo "---- windows shown: $(windows_shown 2>/dev/null); the focus: $(xdotool getwindowfocus getwindowname 2>/dev/null)"
        import -window root "$build/whole-game-failure.png" 2>/dev/null && echo "---- the screen: $build/whole-game-failure.png"
    fi
    exit 1
}

if [ -n "$windows" ]; then
    # A wine session of its own on an X server of its own: in the one the
    # other tests share, what an earlier test left in wine's session could
    # keep the keyboard from the game's window (on a fresh build, run after
    # the others, it then took no key at all).
    . "$src/scripts/wine-session.sh"
    session=1
    wine_session_start "$build" "$build/wine-prefix-whole-game" || die "no wine session"
    # No window manager here, so none sends wine WM_TAKE_FOCUS, by which wine
    # activates a window by default: it is told to take the X focus as the
    # activation instead, as a window manager would give it. Otherwise a
    # toggle that hides the window on a loaded machine could leave wine's
    # foreground with the desktop while the X focus is on the game's window:
    # the keys then reached no window, focus_game or not.
    timeout -k 10 "$(scaled 120)" wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /t REG_SZ /d N /f \
        </dev/null >/dev/null 2>&1 || die "wine's X11 driver could not be told to take the X focus"
elif command -v Xvfb >/dev/null; then
    xvfb_start || die "Xvfb did not start"
fi
[ -n "${DISPLAY:-}" ] || die "no X display"
export ALSOFT_DRIVERS=null
# sanitized builds: leaks inside the GUI, font and GL libraries do not count
# quoted: the sanitizers split their options at spaces
export LSAN_OPTIONS="suppressions='$src/tests/support/game_lsan.supp':print_suppressions=0"

# wait_for COMMAND...: retries COMMAND until it succeeds, for at most 60 s
# (scaled), while the game runs
wait_for() { wait_until 60 --while "$game_pid" "$@"; }

. "$src/tests/support/box.sh"
game_window() { game_win=$(find_window NORMAL); }
box_window() { box_win=$(find_window DIALOG); }

# pixel FILE X Y: "r,g,b" of one pixel, 0-255
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

game_dir=$start_dir
if [ -n "$windows" ]; then
    # the zip alone must be enough: one folder, the game needing no DLL beside it
    mkdir -p "$work/unpacked"
    (cd "$work/unpacked" && cmake -E tar xf "$zip") || die "cannot unpack $zip"
    game_dir=$(echo "$work"/unpacked/*/)
    [ -f "$game_dir/Quorvex.exe" ] || die "no Quorvex.exe in the zip's folder"
    for f in HOW-TO-PLAY.txt DATA/2Dumb.ttf DATA/2Dumb-LICENSE.txt DATA/Levels/level1.txt; do
        [ -f "$game_dir/$f" ] || die "no $f in the zip"
    done
    for lib in allegro freetype; do
        ls "$game_dir"/LICENSES/"$lib"-* >/dev/null 2>&1 || die "no $lib licence in the zip"
    done
    ls "$game_dir"/*.dll >/dev/null 2>&1 && die "DLLs beside the game: $(ls "$game_dir"/*.dll)"
    # a windowed program (no console of its own) with the resources a player
    # sees in its properties: icon, version, and the manifest it runs under
    exe="$game_dir/Quorvex.exe"
    subsystem=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Subsystem[[:space:]]*//p')
    [[ $subsystem == *"(Windows GUI)"* ]] || die "Quorvex.exe's subsystem: $subsystem"
    wrestool -x -t 14 -o "$work/exe.ico" "$exe" || die "no icon in Quorvex.exe"
    sizes=$(icotool -l "$work/exe.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | xargs)
    [ "$sizes" = "16 32 48 256" ] || die "Quorvex.exe's icon sizes: $sizes"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    wrestool -x --raw -t 16 "$exe" | strings -el >"$work/version.txt"
    for pair in "ProductName:Quorvex" "ProductVersion:$version" "FileVersion:$version" \
        "OriginalFilename:Quorvex.exe"; do
        [ "$(grep -A1 -xF "${pair%%:*}" "$work/version.txt" | sed -n 2p)" = "${pair#*:}" ] ||
            die "version resource: no ${pair%%:*} ${pair#*:}"
    done
    grep -A1 -xE "FileDescription|LegalCopyright" "$work/version.txt" | grep -qi quorvex ||
        die "version resource: no description or copyright"
    wrestool -x --raw -t 24 "$exe" >"$work/manifest.xml"
    for text in '>UTF-8</activeCodePage>' '>PerMonitorV2' 'Microsoft.Windows.Common-Controls'; do
        grep -qF "$text" "$work/manifest.xml" || die "the manifest lacks $text"
    done
    run_bin=("$src/scripts/wine-run.sh" ./Quorvex.exe)
    started_as=${QUORVEX_STARTED_AS:-Quorvex.exe}
fi
# in a process group of its own, so that the cleanup ends wine as well
(cd "$game_dir" && KORVANE_WINE_TIMEOUT=$(scaled 120) exec setsid "${run_bin[@]}") >"$work/out" 2>"$work/err" &
game_pid=$!

wait_for game_window || die "the game window did not appear ($(ended "$game_pid" && echo "the game ended" ||
    echo "windows: $(windows_shown)"))"
wait_for xdotool getwindowgeometry "$game_win" >/dev/null || die "no geometry"
eval "$(xdotool getwindowgeometry --shell "$game_win")"
[ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 800 ] || die "window is ${WIDTH}x${HEIGHT}, expected 1280x800"
# the window's icon, in the zip and in an installation (a game run from
# game/ in the sources has none, and says so)
has_icon() { xprop -id "$game_win" _NET_WM_ICON 2>/dev/null | grep -q 'Icon ('; }
if [ -n "$windows" ] || [ ${#start[@]} -gt 0 ]; then
    wait_for has_icon || die "the window shows no icon"
fi
# The screen once the game has drawn its first frame (a loaded machine may
# take a while to draw it: up to 10 s, scaled).
colours=0
frame_drawn() {
    import -window root "$work/shot.png" || die "screenshot failed"
    colours=$(convert "$work/shot.png" -format '%k' info:)
    [ "$colours" -ge 3 ]
}
wait_until 10 --while "$game_pid" frame_drawn || die "the screen is blank ($colours colours)"
IFS=, read -r cr cg cb <<<"$(pixel "$work/shot.png" $((X + 640)) $((Y + 400)))"
# the player's circle: red life - 1, green pulsing, no blue
[ "$cr" -ge 60 ] && [ "$cr" -le 99 ] && [ "$cb" -eq 0 ] && [ "$cg" -gt 0 ] ||
    die "no player circle at the window's centre (pixel $cr,$cg,$cb)"
# the life text: red pixels in its strip at (20, 780)
red=$(convert "$work/shot.png" -crop "200x20+$((X + 20))+$((Y + 780))" +repage \
    -fx '(r > 0.5 && g < 0.1 && b < 0.1) ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:)
[ "$red" -gt 20 ] || die "no life text ($red red pixels)"

shot() { import -window root "$work/$1.png" || die "screenshot $1 failed"; }
# rock FILE: the cave's white cell outlines in the window, as a black and white picture
rock() {
    convert "$work/$1.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage -fill black +opaque white "$work/rock-$1.png"
}
white() { convert "$work/rock-$1.png" -format '%[fx:int(mean*w*h)]' info:; }
moved() { compare -metric AE "$work/rock-$1.png" "$work/rock-$2.png" null: 2>&1 | cut -d' ' -f1; }
# bullets FILE: grey pixels (the bullets' colour) right of the player, toward the cursor
bullets() {
    convert "$work/$1.png" -crop "600x200+$((X + 660))+$((Y + 300))" +repage \
        -fx '(r == g && g == b && r > 0.03 && r < 0.97) ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:
}
rock shot
cells=$(white shot)
[ "$cells" -gt 2000 ] || die "no cave in the window ($cells pixels of cell outlines)"

xdotool windowfocus --sync "$game_win" 2>/dev/null || xdotool windowfocus "$game_win"
# Ctrl fires toward the cursor, right of the player (moved there in two
# steps: a pointer already in place would send the game no motion)
xdotool mousemove "$((X + 900))" "$((Y + 450))"
xdotool mousemove "$((X + 1000))" "$((Y + 400))"
before=$(bullets shot)
# a loaded machine may take a while to show them: look again for up to 10 s
# (scaled), moving the pointer and pressing Ctrl again each time, so that one
# event lost on the way does not decide the run
after=0
moves=0
fired() {
    moves=$((moves + 1))
    xdotool mousemove "$((X + 1000 - moves % 2))" "$((Y + 400))"
    xdotool keydown Control_L
    shot fire
    after=$(bullets fire)
    [ "$after" -ge $((before + 40)) ]
}
wait_until 10 --while "$game_pid" fired
xdotool keyup Control_L
# the window as the game shows it, kept for a look after the run
convert "$work/fire.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$build/whole-game-shot.png" 2>/dev/null
[ "$after" -ge $((before + 40)) ] || die "no bullets after Ctrl ($before grey pixels before, $after after)"

# ---- full screen while firing. Under wine the window goes full screen and
# back, and Windows hides it meanwhile: a focus change of the window's own,
# through which the trigger held fires on (Ctrl across F11, the left button
# across Alt+Enter). A bullet lives 2 s, so one seen 3 s after the toggle
# was fired after it. On X without a window manager (natively here) F11
# changes nothing and says why.
geometry() { eval "$(xdotool getwindowgeometry --shell "$game_win")"; }
# bullets_fitted FILE: bullets' pixels of the picture as the window's fit
# shows it (its scale and letterbox), in the region bullets() looks at
bullets_fitted() {
    local region
    region=$(awk -v w="$WIDTH" -v h="$HEIGHT" -v x="$X" -v y="$Y" 'BEGIN {
        s = w / 1280 < h / 800 ? w / 1280 : h / 800
        ox = int((w - 1280 * s) / 2); oy = int((h - 800 * s) / 2)
        printf "%dx%d+%d+%d", 600 * s, 200 * s, x + ox + 660 * s, y + oy + 300 * s }')
    convert "$work/$1.png" -crop "$region" +repage \
        -fx '(r == g && g == b && r > 0.03 && r < 0.97) ? 1 : 0' -format '%[fx:int(mean*w*h)]' info:
}
fires_after_toggle() {
    [ "$SECONDS" -ge $((toggled + 3)) ] || return 1
    shot toggle
    [ "$(bullets_fitted toggle)" -ge $((before + 40)) ]
}
# the keys to the game's window, wherever wine left the X focus
focus_game() { xdotool windowfocus --sync "$game_win" 2>/dev/null || xdotool windowfocus "$game_win"; }
# toggle_while_firing WHAT SIZE KEYS...: the toggle keys pressed while the
# trigger is held, the window then of SIZE (WxH), bullets fired after it
toggle_while_firing() {
    local what=$1 size=$2
    shift 2
    focus_game
    xdotool "$@"
    toggled=$SECONDS
    sized() { geometry && [ "${WIDTH}x$HEIGHT" = "$size" ]; }
    if ! wait_until 10 --while "$game_pid" sized; then
        # a key that wine lost on its way (now and then after a toggle
        # without a window manager): pressed once more
        focus_game
        xdotool "$@"
        toggled=$SECONDS
        wait_for sized || die "$what: the window is ${WIDTH}x$HEIGHT, not $size"
    fi
    wait_until 15 --while "$game_pid" fires_after_toggle ||
        die "$what: no bullets 3 s after the toggle: the trigger held was lost"
}
if [ -n "$windows" ]; then
    screen=$(xwininfo -root | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }')
    xdotool keydown Control_L
    toggle_while_firing "Ctrl held across F11" "$screen" key F11
    toggle_while_firing "Ctrl held across F11 back" 1280x800 key F11
    xdotool keyup Control_L
    xdotool mousedown 1
    toggle_while_firing "the left button held across Alt+Enter" "$screen" keydown Alt_L key Return keyup Alt_L
    toggle_while_firing "the left button held across Alt+Enter back" 1280x800 keydown Alt_L key Return keyup Alt_L
    xdotool mouseup 1
    focus_game
    geometry
else
    xdotool key F11
    # the log: standard error, or the file of a -L given to the launcher
    logs=("$work/err")
    for ((i = 0; i + 1 < ${#start[@]}; i++)); do
        if [ "${start[$i]}" = -L ]; then
            case ${start[$((i + 1))]} in
            /*) logs+=("${start[$((i + 1))]}") ;;
            *) logs+=("$start_dir/${start[$((i + 1))]}") ;;
            esac
        fi
    done
    no_wm_said() { cat "${logs[@]}" 2>/dev/null | grep -qF "full screen needs a window manager, and this X display has none"; }
    wait_for no_wm_said || die "F11 without a window manager: no line says why nothing happens"
    geometry
    [ "${WIDTH}x$HEIGHT" = 1280x800 ] || die "F11 without a window manager: the window is ${WIDTH}x$HEIGHT"
fi

# the view stands still without a key (for half a second: a duration by
# design) and follows the player on an arrow key
shot still
rock still
sleep 0.5
shot still2
rock still2
[ "$(moved still still2)" -lt $((cells / 10)) ] || die "the view moved without a key"
xdotool keydown Right
changed=0
followed() {
    shot right
    rock right
    changed=$(moved still right)
    [ "$changed" -gt $((cells / 3)) ]
}
wait_until 10 --while "$game_pid" followed
xdotool keyup Right
[ "$changed" -gt $((cells / 3)) ] || die "the view did not follow the arrow key ($changed of $cells pixels changed)"
IFS=, read -r cr cg cb <<<"$(pixel "$work/right.png" $((X + 640)) $((Y + 400)))"
[ "$cr" -le 99 ] && [ "$cb" -eq 0 ] && [ $((cr + cg)) -gt 0 ] ||
    die "the player left the window's centre (pixel $cr,$cg,$cb)"

xdotool windowfocus --sync "$game_win" 2>/dev/null || xdotool windowfocus "$game_win"
xdotool key --clearmodifiers Escape
wait_for box_window || die "the Game Over box did not appear"
xdotool windowfocus --sync "$box_win" 2>/dev/null || xdotool windowfocus "$box_win"
xdotool key Return

wait_exit "$game_pid" || die "the game did not end after the box was closed"
game_pid=
[ "$exit_status" = 0 ] || die "$(exit_reason "$exit_status"), expected exit status 0"
grep -qF "$started_as is starting ..." "$work/err" || die "no start-up line"
grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' "$work/err" && die "sanitizer report"

if [ -n "$windows" ]; then
    # The zip without its font, started as a double-click starts a program
    # (wine's start, which gives a console program a console window of its
    # own): the box names the failure, no console beside it, status 1.
    rm -f "$game_dir/DATA/2Dumb.ttf"
    # (wine's environment as wine-run.sh gives it, and its crash reports)
    wine_env "$WINEPREFIX"
    crashes_before=$(stat -c %s "$wine_crash_log" 2>/dev/null || echo 0)
    run_with_box "$game_dir" "$work/out" "$work/err" "$build/box-zip-no-font.png" \
        timeout -k 10 "$(scaled 120)" wine start /wait /unix "$game_dir/Quorvex.exe"
    if crashes=$(wine_crashes_since "$crashes_before"); then
        echo "$crashes" >>"$work/err"
        die "a program crashed under wine without the font (winedbg's whole report: $wine_crash_log)"
    fi
    [ -n "$box_seen" ] || die "no box titled Quorvex without the font"
    [ -z "$console_seen" ] || die "a console window beside the game: $console_seen"
    [ "$exit_status" = 1 ] || die "exit status $exit_status without the font, expected 1"
fi
echo "whole game${windows:+ (Windows, from $zip)}: window, frame, bullets, view, Escape and Game Over box passed${windows:+; the box without the font}"
