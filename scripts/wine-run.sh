#!/usr/bin/env bash
# Runs a Windows program under wine for ctest (the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR):  wine-run.sh prog.exe [args...]
#
# Every call is bounded (KORVANE_WINE_TIMEOUT seconds, else 120 scaled as
# tests/support/timeouts.sh says) so that a hung wine fails its test instead
# of the whole run. The wine prefix is
# $WINEPREFIX, else "wine-prefix" in the build tree that holds the program,
# set up by scripts/wine-session.sh (a private HOME with a null sound device,
# one wine server, made sure to run before the program starts).
# Line ends come out as LF.
set -u
case ${1:-} in -h | --help) echo "usage: scripts/wine-run.sh program.exe [arguments...]"; exit 0 ;; esac
if [ $# -lt 1 ]; then
    echo "usage: scripts/wine-run.sh program.exe [arguments...]" >&2
    exit 2
fi

if [ -z "${WINEPREFIX:-}" ]; then
    d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || d=$PWD
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    if [ "$d" = / ]; then WINEPREFIX=$HOME/.wine; else WINEPREFIX=$d/wine-prefix; fi
fi
. "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"
wine_env "$WINEPREFIX"
limit=${KORVANE_WINE_TIMEOUT:-$(scaled 120)} || exit 2
# One caller at a time (ctest runs tests in parallel) starts the wine server
# when none runs for the prefix (see wine-session.sh).
wine_server_up
crashes_before=$(stat -c %s "$wine_crash_log" 2>/dev/null || echo 0)

# Windows programs end their lines with CR LF; the readers here (ctest's
# test discovery above all) expect LF. Pipelines, not process substitutions:
# the script ends only after the filters have written everything, so that a
# caller reading the output from files finds all of it. Standard error goes
# on line by line: a test that meets a hung or stopped program shows its
# log so far.
{
    timeout -k 10 "$limit" wine "$@" 2>&1 1>&3 3>&- | stdbuf -oL tr -d '\r' >&2
    exit "${PIPESTATUS[0]}"
} 3>&1 | tr -d '\r'
rc=${PIPESTATUS[0]}
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "wine-run.sh: $1 did not finish within ${limit}s" >&2
fi
# (the prefix is shared: the crash may be another program's, which its
# report names with (D))
if report=$(wine_crashes_since "$crashes_before"); then
    echo "wine-run.sh: a program crashed under wine while $1 ran (winedbg's whole report: $wine_crash_log):" >&2
    echo "$report" >&2
fi
exit $rc
