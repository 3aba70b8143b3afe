# Sourced by the whole-program tests that meet the game's windows under X:
# finding them by title and type, and answering a box as a player would.
#   find_window TYPE        the id of a window titled "Quorvex" whose
#                           _NET_WM_WINDOW_TYPE is TYPE (NORMAL: the game's
#                           window, DIALOG: a box); status 1 when none
#   answer_box PID [SHOT]   waits (at most 60 s, while PID lives) for the box
#                           titled "Quorvex" and for its picture to stand
#                           still (drawn), keeps that picture in SHOT when
#                           given, and closes it with Return (pressed again,
#                           as a player would, while the box stays: wine
#                           can lose a key sent as its window takes the
#                           focus; three times at most); sets
#                           box_win, and console_seen to the name of a console
#                           window shown meanwhile (wine's conhost, what a
#                           Windows console program gets when started as a
#                           double-click starts it), else empty; status 1
#                           when no box appeared
#   wait_exit PID           waits (at most 30 s) for PID to end; sets
#                           exit_status (empty when it did not end)
#   exit_reason STATUS      what an exit status says: "exit status N", or
#                           "killed by signal N (NAME)" above 128
#   windows_shown           the titles of the X display's visible windows, for
#                           a failure's message
# (bounds in seconds scaled: timeouts.sh)
#   end_session PID         ends (SIGKILL) every process of the session
#                           that PID leads (a command started with setsid),
#                           the process groups its children made included
#                           (timeout makes one: under wine the game runs
#                           below it), and reaps PID
#   run_with_box DIR OUT ERR SHOT COMMAND...
#                           runs COMMAND from DIR in a session of its own
#                           (standard output into OUT, error into ERR),
#                           answers its box (SHOT as for answer_box, may be
#                           empty) and waits for its end; keeps ERR as it
#                           was when the box appeared in ERR.at-box; sets
#                           box_seen (1, or empty when no box appeared) and
#                           exit_status; a program still running then is
#                           ended (end_session)
# Needs xdotool, xprop, xwininfo and import (ImageMagick).
. "$(dirname "${BASH_SOURCE[0]}")/timeouts.sh"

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

box_found() { box_win=$(find_window DIALOG); }
# the box's picture in $1, the same as the one before it ($1.last): drawn
box_drawn() {
    [ -f "$1" ] && mv -f "$1" "$1.last"
    import -window "$box_win" "$1" 2>/dev/null && [ -f "$1.last" ] && cmp -s "$1" "$1.last"
}

answer_box() {
    local pid=$1 shot=${2:-} picture
    box_win=
    wait_until 60 --while "$pid" box_found || return 1
    # its text drawn before the picture and the key
    picture=$(mktemp --suffix=.png)
    wait_until 10 --while "$pid" box_drawn "$picture" || echo "the box did not stand still" >&2
    console_seen=
    local w
    for w in $(xdotool search --onlyvisible --class 'conhost|wineconsole' 2>/dev/null); do
        console_seen=$(xdotool getwindowname "$w" 2>/dev/null || echo "$w")
    done
    if [ -n "$shot" ]; then
        cp "$picture" "$shot" 2>/dev/null || echo "no picture of the box" >&2
    fi
    rm -f "$picture" "$picture.last"
    local press
    for press in 1 2 3; do
        xdotool windowfocus --sync "$box_win" 2>/dev/null || xdotool windowfocus "$box_win"
        xdotool key Return
        wait_until 10 --while "$pid" box_gone && break
        kill -0 "$pid" 2>/dev/null || break
        echo "the box stayed after Return (press $press)" >&2
    done
    return 0
}
# (the box's window destroyed or no longer shown)
box_gone() { ! xwininfo -id "$box_win" 2>/dev/null | grep -q IsViewable; }

ended() { ! kill -0 "$1" 2>/dev/null; }
wait_exit() {
    exit_status=
    wait_until 30 ended "$1" || return 1
    wait "$1"
    exit_status=$?
}

exit_reason() {
    if [ "$1" -gt 128 ] 2>/dev/null; then
        echo "killed by signal $(($1 - 128)) ($(kill -l "$(($1 - 128))" 2>/dev/null))"
    else
        echo "exit status $1"
    fi
}

windows_shown() {
    local w names=()
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        names+=("$(xdotool getwindowname "$w" 2>/dev/null)")
    done
    local IFS=,
    echo "${names[*]:-none}"
}

end_session() { # pid
    local p stat sid_of
    for p in /proc/[0-9]*; do
        stat=$(cat "$p/stat" 2>/dev/null) || continue
        # the fields after the command's name: state, parent, group, session
        read -r _ _ _ sid_of _ <<<"${stat##*) }"
        [ "$sid_of" = "$1" ] && kill -KILL "${p#/proc/}" 2>/dev/null
    done
    wait "$1" 2>/dev/null
    return 0
}

run_with_box() {
    local dir=$1 out=$2 err=$3 shot=$4 pid
    shift 4
    (cd "$dir" && exec setsid "$@") >"$out" 2>"$err" &
    pid=$!
    box_seen=
    rm -f "$err.at-box"
    wait_until 60 --while "$pid" box_found && cp "$err" "$err.at-box"
    answer_box "$pid" "$shot" && box_seen=1
    wait_exit "$pid" || end_session "$pid"
}
