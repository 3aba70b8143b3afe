#!/usr/bin/env bash
# Everything the Windows programs need to run under wine, in one place: the
# prefix and its environment, the one wine server, wine's desktop held for a
# whole run, and the private X server they all share.
#
# Sourced (by scripts/wine-run.sh):
#   wine_env PREFIX       exports WINEPREFIX=PREFIX (kept when already set and
#                         PREFIX is empty), WINEDEBUG, WINEDLLOVERRIDES and a
#                         private HOME beside the prefix with a null sound
#                         device; sets wine_crash_log (C:\crashes.log of the
#                         prefix)
#   wine_server_up        makes sure a wine server runs for the prefix (one
#                         caller at a time), creating the prefix on first use
#   wine_session_start BUILD [PREFIX [XVFB_OPTION...]]
#                         a private X server (with the options given, for
#                         another screen size), the prefix PREFIX (default
#                         BUILD/wine-prefix: a test that needs another screen
#                         needs a prefix of its own, whose server starts on
#                         that screen), one server for the whole session and
#                         wine's desktop held by BUILD/tests/wine_desktop.exe;
#                         returns 1 when wine cannot be started
#   wine_session_stop     ends the server (and with it every wine process of the
#                         prefix) and the X server
#   wine_crashes_since SIZE
#                         prints the gist of each crash report that
#                         wine_crash_log gained beyond SIZE bytes (the
#                         exception, the process, the backtrace), status 1
#                         when there is none
# Run (by build.sh, and by hand as docs/building.md shows):
#   scripts/wine-session.sh BUILD COMMAND [ARG...]
#                         runs COMMAND inside such a session and gives back its
#                         status, for instance the cross build's tests:
#                         scripts/wine-session.sh build/win ctest --test-dir build/win
#
# Why it is done this way:
# - Wine takes the screen's size from the X display its server starts on and
#   keeps it while the server lives (a server started without a display says
#   the screen is 1024 x 768, and the game's window shrinks to fit), so the
#   server, the prefix's set-up and every program share one X server.
# - The server and the prefix's system processes keep the descriptors they
#   were started with for their whole life: they get /dev/null, since a
#   server started from a test would hold ctest's output pipe open.
# - The prefix is prepared by a first program (wine creates it when new), not
#   by "wineboot -i": as the first program of a server that starts a second
#   service manager, and then every program that needs wine's RPC service
#   waits 10 s for it, again and again.
# - Wine ends its desktop process a few seconds after the last windowed
#   program and starts it again for the next, which then keeps that test's
#   output open, and ctest waiting, until the desktop ends again: one program
#   (tests/wine/wine_desktop.cpp) holds it for the whole session.
# - A program that crashes under wine starts winedbg, which by default shows
#   its crash window ("Wine Debugger", a console of its own beside the game)
#   and keeps the program until someone closes it: a test then times out and
#   its output keeps nothing of the crash. In a test prefix winedbg runs
#   without its window and appends its report (the exception, the registers,
#   the backtrace, the modules) to the prefix's C:\crashes.log (a path
#   without blanks: cmd appends to it), which wine-run.sh shows
#   after a program and build.sh after the whole run: a crash is never taken
#   for wine losing a key or a window.
# - Wine plays sound through ALSA, and a program that starts Allegro's audio
#   needs a device: the private HOME's .asoundrc makes the default device a
#   null one (what ALSOFT_DRIVERS=null is on Linux).
# Every wine call is bounded (the bounds scaled: tests/support/timeouts.sh).

wine_session_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$wine_session_dir/../tests/support/xvfb.sh"
. "$wine_session_dir/../tests/support/timeouts.sh"

wine_env() {
    if [ -n "${1:-}" ]; then
        export WINEPREFIX=$1
    elif [ -z "${WINEPREFIX:-}" ]; then
        export WINEPREFIX=$HOME/.wine
    fi
    export WINEPREFIX
    export WINEDEBUG=${WINEDEBUG:--all}
    # no desktop integration (menus, file associations) for a test prefix
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
    export HOME=$WINEPREFIX-home
    if [ ! -f "$HOME/.asoundrc" ]; then
        mkdir -p "$HOME"
        # written aside and renamed: programs starting at once never read half a file
        printf 'pcm.!default {\n    type null\n}\nctl.!default {\n    type hw\n    card 0\n}\n' >"$HOME/.asoundrc.$$"
        mv -f "$HOME/.asoundrc.$$" "$HOME/.asoundrc"
    fi
    mkdir -p "$WINEPREFIX"
    wine_crash_log=$WINEPREFIX/drive_c/crashes.log
}

# winedbg's crash window turned into a report appended to wine_crash_log
# (once per prefix, with the server up)
wine_crash_reports() {
    [ -f "$WINEPREFIX/.crash-reports" ] && return 0
    timeout -k 10 "$(scaled 120)" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1 9>&- &&
        timeout -k 10 "$(scaled 120)" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /t REG_SZ /d "cmd /c C:\\windows\\system32\\winedbg.exe --auto %ld %ld >>C:\\crashes.log 2>&1" /f </dev/null >/dev/null 2>&1 9>&- &&
        touch "$WINEPREFIX/.crash-reports" || echo "wine: crashes in $WINEPREFIX show a window, not a report" >&2
}

wine_crashes_since() { # size
    local now
    now=$(stat -c %s "$wine_crash_log" 2>/dev/null || echo 0)
    [ "$now" -gt "$1" ] || return 1
    tail -c +$(($1 + 1)) "$wine_crash_log" | tr -d '\r' | awk '
        /^Unhandled exception/ { print; next }
        /^Backtrace:/ { trace = 1 }
        /^Modules:/ { trace = 0 }
        trace || / \(D\) / { print }'
}

wine_server_up() {
    # None of the processes started here may inherit the lock.
    (
        flock 9
        # exits at once (status 2) when a server already runs for this prefix
        if timeout "$(scaled 30)" wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
            timeout -k 10 "$(scaled 300)" wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || {
                echo "wine could not be started for $WINEPREFIX" >&2
                exit 1
            }
        fi
        wine_crash_reports
    ) 9>"$WINEPREFIX.lock"
}

wine_session_start() {
    local build=${1:?build folder} prefix=${2:-} desktop_out
    build=$(cd "$build" && pwd)
    shift $(($# < 2 ? $# : 2))
    xvfb_start "$@" || return 1
    wine_env "${prefix:-$build/wine-prefix}"
    timeout "$(scaled 30)" wineserver -k </dev/null >/dev/null 2>&1 || true
    # a server that stays until wine_session_stop
    timeout "$(scaled 30)" wineserver -p </dev/null >/dev/null 2>&1 || true
    timeout -k 10 "$(scaled 300)" wine cmd /c exit </dev/null >/dev/null 2>&1 || {
        echo "wine could not be started (status $?)" >&2
        return 1
    }
    wine_crash_reports
    desktop_out=$WINEPREFIX-desktop.out
    rm -f "$desktop_out"
    timeout "$(scaled 3600)" wine "$build/tests/wine_desktop.exe" </dev/null >"$desktop_out" 2>/dev/null &
    wait_until 60 grep -q ready "$desktop_out" 2>/dev/null && return 0
    echo "wine's desktop did not come up within $(scaled 60) s" >&2
}

wine_session_stop() {
    if [ -n "${WINEPREFIX:-}" ]; then
        timeout "$(scaled 30)" wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
    xvfb_stop
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    case ${1:-} in -h | --help) echo "usage: scripts/wine-session.sh BUILD COMMAND [ARG...]"; exit 0 ;; esac
    if [ $# -lt 2 ]; then
        echo "usage: scripts/wine-session.sh BUILD COMMAND [ARG...]" >&2
        exit 2
    fi
    build=$1
    shift
    trap wine_session_stop EXIT
    wine_session_start "$build" || exit 1
    status=0
    "$@" || status=$?
    exit "$status"
fi
