# A private X server (Xvfb) for the tests, started one way everywhere.
#
# Sourced:   . tests/support/xvfb.sh
#            xvfb_start [Xvfb options...]   starts a server (screen 1600x1000x24
#                                           unless the options give -screen),
#                                           exports DISPLAY, sets XVFB_PID;
#                                           returns 1 when no server came up
#            xvfb_stop                      ends it (also done on exit by
#                                           callers that trap it)
# Run:       bash tests/support/xvfb.sh [XVFB-OPTION... --] COMMAND [ARG...]
#            runs COMMAND on a private server (started with the options
#            before --, if any: -screen 0 3840x2160x24) and gives back its
#            status.
#
# The server picks a free display number itself (-displayfd), listens on no
# TCP port, and its messages go nowhere: a test that needs them starts its own.
# It never resets (-noreset): by default an X server resets when its last
# client leaves, and a client connecting meanwhile is dropped; on a busy
# machine the game then found no display at its start ("Unable to initialize
# mouse handler") after the test's own short-lived clients (xprop, xdotool).
XVFB_PID=
. "$(dirname "${BASH_SOURCE[0]}")/timeouts.sh"

# (xprop -root: a client reached the server)
xvfb_reached() { xprop -root >/dev/null 2>&1; }

xvfb_start() {
    # Another server starting at the same moment can take the display's
    # socket from ours (it removes the file ours made, then gives the number
    # up): a server that no client reaches is started again, on another
    # number, twice at most.
    local attempt
    for attempt in 1 2 3; do
        xvfb_start_once "$@" || return 1
        wait_until 5 --while "$XVFB_PID" xvfb_reached && return 0
        echo "Xvfb on $DISPLAY took no client: started again" >&2
        xvfb_stop
    done
    echo "Xvfb did not start" >&2
    return 1
}

xvfb_start_once() {
    local display_file screen=(-screen 0 1600x1000x24) arg
    for arg in "$@"; do [ "$arg" = -screen ] && screen=(); done
    display_file=$(mktemp)
    Xvfb -displayfd 7 "${screen[@]}" -nolisten tcp -noreset "$@" 7>"$display_file" 2>/dev/null </dev/null &
    XVFB_PID=$!
    if ! wait_until 10 --while "$XVFB_PID" test -s "$display_file"; then
        rm -f "$display_file"
        kill "$XVFB_PID" 2>/dev/null
        XVFB_PID=
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(cat "$display_file")"
    rm -f "$display_file"
}

xvfb_stop() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    XVFB_PID=
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    options=()
    if [[ ${1-} == -* ]]; then
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            options+=("$1")
            shift
        done
        [ $# -gt 0 ] && shift
    fi
    if [ $# -lt 1 ]; then
        echo "usage: $0 [XVFB-OPTION... --] COMMAND [ARG...]" >&2
        exit 2
    fi
    xvfb_start "${options[@]}" || exit 1
    trap xvfb_stop EXIT
    status=0
    "$@" || status=$?
    exit "$status"
fi
