#!/usr/bin/env bash
# Runs a Windows program under wine for ctest (the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR):  wine-run.sh prog.exe [args...]
#
# Every call is bounded (KORVANE_WINE_TIMEOUT seconds, default 120) so that a
# hung wine fails its test instead of the whole run. The wine prefix is
# $WINEPREFIX, else "wine-prefix" in the build tree that holds the program,
# and HOME is a private folder beside it with a null sound device. A wine
# server is made sure to run before the program starts (see below).
# Line ends come out as LF.
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi

if [ -z "${WINEPREFIX:-}" ]; then
    d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || d=$PWD
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    if [ "$d" = / ]; then WINEPREFIX=$HOME/.wine; else WINEPREFIX=$d/wine-prefix; fi
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# Wine plays sound through ALSA, and a program that starts Allegro's audio
# needs a device: a private HOME beside the prefix whose .asoundrc makes the
# default device a null one (what ALSOFT_DRIVERS=null is on Linux).
export HOME=$WINEPREFIX-home
if [ ! -f "$HOME/.asoundrc" ]; then
    mkdir -p "$HOME"
    # written aside and renamed: tests starting at once never read half a file
    printf 'pcm.!default {\n    type null\n}\nctl.!default {\n    type hw\n    card 0\n}\n' >"$HOME/.asoundrc.$$"
    mv -f "$HOME/.asoundrc.$$" "$HOME/.asoundrc"
fi
# no desktop integration (menus, file associations) for a test prefix
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
limit=${KORVANE_WINE_TIMEOUT:-120}

# One caller at a time (ctest runs tests in parallel) starts the wine server
# when none runs for the prefix, and with it the prefix's system processes
# (creating the prefix on its first use). Both keep the descriptors they
# were started with for their whole life, so they get /dev/null: started
# from a test instead, they would hold ctest's output pipe open until the
# server ends. None of them may inherit the lock either.
mkdir -p "$WINEPREFIX"
(
    flock 9
    # exits at once (status 2) when a server already runs for this prefix;
    # the first program creates the prefix when it is new (not "wineboot -i",
    # which as the first program starts a second service manager)
    if timeout 30 wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
        timeout -k 10 300 wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- ||
            echo "wine-run.sh: wine could not be started for $WINEPREFIX" >&2
    fi
) 9>"$WINEPREFIX.lock"

# Windows programs end their lines with CR LF; the readers here (ctest's
# test discovery above all) expect LF. Pipelines, not process substitutions:
# the script ends only after the filters have written everything, so that a
# caller reading the output from files finds all of it.
{
    timeout -k 10 "$limit" wine "$@" 2>&1 1>&3 3>&- | tr -d '\r' >&2
    exit "${PIPESTATUS[0]}"
} 3>&1 | tr -d '\r'
rc=${PIPESTATUS[0]}
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "wine-run.sh: $1 did not finish within ${limit}s" >&2
fi
exit $rc
