# Sourced by the whole-program tests that meet the game's windows under X:
# finding them by title and type, and answering a box as a player would.
#   find_window TYPE        the id of a window titled "Quorvex" whose
#                           _NET_WM_WINDOW_TYPE is TYPE (NORMAL: the game's
#                           window, DIALOG: a box); status 1 when none
#   answer_box PID [SHOT]   waits (at most 60 s, while PID lives) for the box
#                           titled "Quorvex", keeps a picture of it in SHOT
#                           when given, and closes it with Return; sets
#                           box_win, and console_seen to the name of a console
#                           window shown meanwhile (wine's conhost, what a
#                           Windows console program gets when started as a
#                           double-click starts it), else empty; status 1
#                           when no box appeared
#   wait_exit PID           waits (at most 30 s) for PID to end; sets
#                           exit_status (empty when it did not end)
#   run_with_box DIR OUT ERR SHOT COMMAND...
#                           runs COMMAND from DIR in a process group of its
#                           own (standard output into OUT, error into ERR),
#                           answers its box (SHOT as for answer_box, may be
#                           empty) and waits for its end; sets box_seen (1, or
#                           empty when no box appeared) and exit_status; a
#                           program still running then is ended
# Needs xdotool, xprop and import (ImageMagick).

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

answer_box() {
    local pid=$1 shot=${2:-}
    box_win=
    for _ in $(seq 600); do
        box_win=$(find_window DIALOG) && break
        box_win=
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -n "$box_win" ] || return 1
    # let it draw its text before the picture
    sleep 1
    console_seen=
    local w
    for w in $(xdotool search --onlyvisible --class 'conhost|wineconsole' 2>/dev/null); do
        console_seen=$(xdotool getwindowname "$w" 2>/dev/null || echo "$w")
    done
    [ -z "$shot" ] || import -window "$box_win" "$shot" 2>/dev/null || echo "no picture of the box" >&2
    xdotool windowfocus --sync "$box_win" 2>/dev/null || xdotool windowfocus "$box_win"
    xdotool key Return
}

wait_exit() {
    exit_status=
    for _ in $(seq 300); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            exit_status=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

run_with_box() {
    local dir=$1 out=$2 err=$3 shot=$4 pid
    shift 4
    (cd "$dir" && exec setsid "$@") >"$out" 2>"$err" &
    pid=$!
    box_seen=
    answer_box "$pid" "$shot" && box_seen=1
    if ! wait_exit "$pid"; then
        kill -- "-$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
}
