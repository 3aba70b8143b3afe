#!/usr/bin/env bash
# How long Escape takes to bring the outcome box after some play, on the
# game's level or on the level of the tiniest cells the level file allows
# (20000 x 800 cells of 1 x 1 pixel): a measurement, not a test.
#
#   bash bench/escape_box.sh BUILD-DIR [CORES] [SECONDS]
#
# Plays the build's game (an optimised one: build/bench, or
# build/plain-clang-release) on a private X server, on the first CORES cores
# (2 unless given; llvmpipe's threads to match), for SECONDS (8 unless
# given) holding Right and Ctrl (moving and firing), then presses Escape and
# times it until the box is mapped; once for each level. The game's ticks
# are worked off one pass each, so a frame or a step slower than its tick
# leaves a queue that Escape waits behind.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 BUILD-DIR [CORES] [SECONDS]"
if [ "${1-}" = -h ] || [ "${1-}" = --help ]; then
    echo "$usage"
    exit 0
fi
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
    echo "$usage" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
cores=${2:-2}
play=${3:-8}
. "$src/tests/support/quorvex_bin.sh"
. "$src/tests/support/xvfb.sh"
. "$src/tests/support/box.sh"
for tool in xdotool xprop taskset; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
game_pid=
finish() {
    [ -z "$game_pid" ] || kill -- "-$game_pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap finish EXIT
xvfb_start || exit 1

# a game folder: the game's files, the level file given
game_folder() { # NAME LEVEL-HEADER|""
    local dir=$work/$1 f
    mkdir -p "$dir/DATA/Levels"
    ln -s "$src/game/DATA/2Dumb.ttf" "$dir/DATA/2Dumb.ttf"
    for f in "$src"/game/DATA/Levels/*; do
        ln -s "$f" "$dir/DATA/Levels/$(basename "$f")"
    done
    if [ -n "$2" ]; then
        rm "$dir/DATA/Levels/level1.txt"
        { echo "$2"; sed -n 2p "$src/game/DATA/Levels/level1.txt"; } >"$dir/DATA/Levels/level1.txt"
    fi
    echo "$dir"
}

# the window of TYPE (find_window), looked for every 10 ms for up to SECONDS
wait_window() { # TYPE SECONDS
    local _
    for _ in $(seq $(($2 * 100))); do
        find_window "$1" && return 0
        sleep 0.01
    done
    return 1
}

measure() { # NAME LEVEL-HEADER|""
    local dir win box t0 t1
    dir=$(game_folder "$1" "$2")
    (cd "$dir" && ALSOFT_DRIVERS=null LP_NUM_THREADS=$cores exec setsid taskset -c "0-$((cores - 1))" "${run_bin[@]}") \
        >"$work/$1.out" 2>"$work/$1.err" &
    game_pid=$!
    win=$(wait_window NORMAL 30) || win=
    if [ -z "$win" ]; then
        echo "$1: no window"
        cat "$work/$1.err" >&2
        return 1
    fi
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool keydown Right keydown ctrl
    sleep "$play"
    xdotool keyup ctrl keyup Right
    t0=$(date +%s.%N)
    xdotool key Escape
    box=$(wait_window DIALOG 30) || box=
    t1=$(date +%s.%N)
    if [ -z "$box" ]; then
        echo "$1: no box within 30 s"
        return 1
    fi
    awk -v n="$1" -v p="$play" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%s: Escape after %s s of play: the box in %.2f s\n", n, p, t1 - t0 }'
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    wait_exit "$game_pid" || kill -- "-$game_pid" 2>/dev/null
    game_pid=
}

echo "On $cores cores, $build"
measure game "" || exit 1
measure tiniest "20000 800 1 0 0 1 1" || exit 1
