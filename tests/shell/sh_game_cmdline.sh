#!/usr/bin/env bash
# The game's command line on the real binary: every option's messages and
# exit status, a log file with a non-ASCII name, and the stops for missing
# game files, each shown in a box titled "Quorvex" that Return closes.
# Usage: sh_game_cmdline.sh <source dir> <build dir>
# The options are read after Allegro, its keyboard and its mouse are up, so
# the program needs an X display: a private Xvfb when one can be started,
# else the DISPLAY given. In a Windows cross build the program is
# Quorvex.exe, run under wine (scripts/wine-run.sh) in a wine session of its
# own (its X server, its wine server, a prefix of its own beside the
# build's): in the one the other tests share, their windows and what they
# leave in wine's session could take the focus from a box waiting for Return.
set -u

src=${1:?source dir}
build=${2:?build dir}
. "$src/tests/support/quorvex_bin.sh"

work=$(mktemp -d)
. "$src/tests/support/xvfb.sh"
. "$src/tests/support/box.sh"
. "$src/tests/support/timeouts.sh"
session=
cleanup() {
    if [ -n "$session" ]; then wine_session_stop; else xvfb_stop; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$windows" ]; then
    . "$src/scripts/wine-session.sh"
    session=1
    wine_session_start "$build" "$build/wine-prefix-command-line" -screen 0 1280x1024x24 ||
        { echo "FAIL: no wine session"; exit 1; }
elif command -v Xvfb >/dev/null; then
    xvfb_start -screen 0 1280x1024x24 || { echo "FAIL: Xvfb did not start"; exit 1; }
fi
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display"; exit 1; }

# The game uses the DATA beside its executable when the working folder has
# none, and a Linux build folder has one: the cases run a copy of the
# binary with nothing beside it, so that only the working folder counts.
# copy_bin DIR: a copy of the binary in DIR (made), which then becomes bin,
# with its run_bin and shown_bin
copy_bin() {
    mkdir -p "$1"
    cp "$bin" "$1/"
    bin="$1/$(basename "$bin")"
    if [ -n "$windows" ]; then
        run_bin=("$src/scripts/wine-run.sh" "$bin")
        shown_bin="Z:${bin//\//\\}"
    else
        run_bin=("$bin")
        shown_bin=$bin
    fi
}
built_bin=$bin
copy_bin "$work/bin"
export ALSOFT_DRIVERS=null
# sanitized builds: leaks inside the GUI, font and GL libraries do not count
# quoted: the sanitizers split their options at spaces
export LSAN_OPTIONS="suppressions='$src/tests/support/game_lsan.supp':print_suppressions=0"

failures=0
fail() {
    echo "FAIL [$case_name]: $*"
    echo "---- stderr"; cat "$work/err"; echo "----"
    failures=$((failures + 1))
}

# Every run is bounded: 120 s scaled, and under wine a little more, so that
# wine-run.sh's own bound (120 s scaled) comes first and says so.
run_limit=$(scaled 120)
[ -z "$windows" ] || run_limit=$((run_limit + 30))
# run NAME STATUS ARGS...: runs the game in the work folder with ARGS,
# keeping standard error in $work/err, and checks the exit status.
run() {
    case_name=$1
    local want=$2
    shift 2
    rm -f "$work"/*.log
    (cd "$work" && timeout -k 10 "$run_limit" "${run_bin[@]}" "$@" >"$work/out" 2>"$work/err")
    checks $? "$want"
}
# run_box NAME ARGS...: as run, for a start-up that fails once the window
# system is up: the box titled "Quorvex" appears (its picture kept in
# $build/box-NAME.png), Return closes it, exit status 1.
run_box() {
    case_name=$1
    shift
    rm -f "$work"/*.log
    run_with_box "$work" "$work/out" "$work/err" "$build/box-$case_name.png" timeout -k 10 "$run_limit" "${run_bin[@]}" "$@"
    [ -n "$box_seen" ] || fail "no box titled Quorvex"
    checks "$exit_status" 1
}
# checks GOT WANT: the exit status and what every run writes
checks() {
    local got=$1 want=$2
    [ "$got" = "$want" ] || fail "$(exit_reason "$got"), expected exit status $want"
    grep -qF "$shown_bin is starting ..." "$work/err" || fail "no start-up line"
    grep -qE 'AddressSanitizer|runtime error|LeakSanitizer' "$work/err" && fail "sanitizer report"
    grep -q '^wine-run.sh: a program crashed' "$work/err" && fail "a program crashed under wine"
    # only -v writes to standard output
    [ "$case_name" != version ] && [ -s "$work/out" ] && fail "unexpected standard output: $(cat "$work/out")"
}
has() { grep -qF -- "$1" "${2:-$work/err}" || fail "missing: $1"; }
hasnt() { grep -qF -- "$1" "${2:-$work/err}" && fail "unexpected: $1"; }
lines() {
    local n
    n=$(grep -c . "$work/err")
    [ "$n" = "$1" ] || fail "$n non-empty lines on stderr, expected $1"
}

# getopt's own diagnostics are the C library's: glibc's or mingw-w64's
if [ -n "$windows" ]; then
    needs_arg() { echo "option requires an argument -- $1"; }
    bad_option() { echo "unknown option -- $1"; }
else
    needs_arg() { echo "option requires an argument -- '$1'"; }
    bad_option() { echo "invalid option -- '$1'"; }
fi

help="$shown_bin -h help -v version -V DEBUGLEVEL (NOLOG,VERBOSE,NOTICE,ERROR,DEBUG)"
usage="$help -L logfile"
ask_level="Please specify a log level after -V. "
ask_file="Please specify a log file after -L"

run help 1 -h
has "NOTICE:"
has "$help"
hasnt "$usage"
lines 3

# one line on standard output: the project's version and the build stamp
run version 1 -v
lines 1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
grep -qxE "Quorvex $version \(built [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\)" "$work/out" &&
    [ "$(wc -l <"$work/out")" = 1 ] || fail "standard output is not the version line: $(cat "$work/out")"

# the help text is a NOTICE message: -V ERROR hides it
run error-hides-help 1 -V ERROR -h
has "LOG LEVEL UP TO: 3"
hasnt "$help"

# each word maps to its threshold; NOTICE gives 6, VERBOSE 5
for word_level in NOTICE:6 VERBOSE:5 DEBUG:7 NOTICEX:6 DEBUGGING:7; do
    run "word-${word_level%%:*}" 1 -V "${word_level%%:*}" -h
    has "LOG LEVEL UP TO: ${word_level##*:}"
    has "$help"
done

# the value may follow the option letter directly
run attached-word 1 -VDEBUG -h
has "LOG LEVEL UP TO: 7"

# the last -V wins, and each change is logged under the previous threshold
run last-wins 1 -V ERROR -V DEBUG -h
has "LOG LEVEL UP TO: 3"
hasnt "LOG LEVEL UP TO: 7"
has "$help"
run last-wins-lower 1 -V DEBUG -V ERROR -h
has "LOG LEVEL UP TO: 7"
has "LOG LEVEL UP TO: 3"
hasnt "$help"

for word in NOLOG DEB error ""; do
    run "bad-word-$word" 0 -V "$word" -h
    has "ERROR:"
    has "$word is not a valid log level"
    [ -z "$(grep -A1 -F "$word is not a valid log level" "$work/err" | sed -n 2p)" ] ||
        fail "no empty line after the message"
    hasnt "$help"
done

# the player's documents offer only the words the game takes
for doc in "$src/game/HOW-TO-PLAY.txt" "$src/game/linux/quorvex.6"; do
    case_name="words in $(basename "$doc")"
    hasnt NOLOG "$doc"
    for word in ERROR VERBOSE NOTICE DEBUG; do has "$word" "$doc"; done
done

run missing-level 0 -V
has "$(needs_arg V)"
has "$ask_level"
has "Available values: NOLOG,VERBOSE,NOTICE,ERROR,DEBUG"
has "$usage"
hasnt "$ask_file"

run missing-file 0 -L
has "$(needs_arg L)"
has "$ask_file"
has "$usage"
hasnt "$ask_level"

run unknown-option 0 -x -h
has "$(bad_option x)"
has "$usage"
hasnt "$ask_level"
hasnt "$ask_file"

# usage is an ERROR message, still shown under -V ERROR
run unknown-under-error 0 -V ERROR -q
has "$usage"

# options act in order: the first ending one ends the program
run help-first 1 -h -V NOLOG
hasnt "is not a valid log level"

# -L: announced where the log goes now, then the log moves to the file
run log-file 1 -L game.log -V DEBUG -h
has "LOG FILE: game.log"
hasnt "LOG LEVEL UP TO: 7"
hasnt "$help"
[ -f "$work/game.log" ] || fail "game.log not created"
if [ -f "$work/game.log" ]; then
    has "LOG LEVEL UP TO: 7" "$work/game.log"
    has "$help" "$work/game.log"
fi

# a log file named in any script opens under its own name (on Windows
# through the manifest's UTF-8 code page)
run log-file-utf8 1 -L journal_日本.log -h
has "LOG FILE: journal_日本.log"
if [ -f "$work/journal_日本.log" ]; then
    has "$help" "$work/journal_日本.log"
else
    fail "journal_日本.log not created: $(cd "$work" && ls)"
fi

# a log file that cannot be opened: the game says so once, with the
# system's reason, and goes on logging to stderr
run bad-log-file 1 -L "$work/no/such/dir/x.log" -h
has "LOG FILE: $work/no/such/dir/x.log"
has "$help"
has "$work/no/such/dir/x.log could not be opened as the log file (No such file or directory): the log stays on standard error"
[ "$(grep -c 'could not be opened as the log file' "$work/err")" = 1 ] || fail "not said exactly once"

# a log file that opens but takes nothing: said once too
if [ -z "$windows" ] && [ -w /dev/full ]; then
    run full-log-file 1 -L /dev/full -V DEBUG -h
    has "/dev/full could not be written as the log file (No space left on device): the log is lost"
    [ "$(grep -c 'the log is lost' "$work/err")" = 1 ] || fail "not said exactly once"
fi

# start-up failures after the options: the files are read relative to the
# working folder, here one without the game's data. These runs open the
# window, whose GL driver leaves blocks that only a full unwind attributes.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
run_box no-font
has "Unable to load font DATA/2Dumb.ttf"
# the reason is on standard error while the box waits for the player (under
# wine it passes through wine-run.sh's filter, which may not have written it
# yet as the box shows)
[ -n "$windows" ] || has "Unable to load font DATA/2Dumb.ttf" "$work/err.at-box"
mkdir -p "$work/DATA"
cp "$src/game/DATA/2Dumb.ttf" "$work/DATA/"
run_box no-level -V DEBUG
has "DATA/Levels/level1.txt not found"
has "Unable to load level DATA/Levels/level1.txt"
rm -rf "$work/DATA"

# Started from another folder (a shortcut's "Start in", a terminal
# elsewhere), the game finds DATA beside its executable and says so.
case_name=data-beside
copy_bin "$work/beside"
cp -r "$src/game/DATA" "$work/beside/"
beside_shown=$(dirname "$shown_bin")
[ -z "$windows" ] || beside_shown=${shown_bin%\\*}
mkdir -p "$work/elsewhere"
# the log in a file, written line by line (wine's streams reach the test
# only once the program ends); the name is relative to the working folder
# the game was started in
(cd "$work/elsewhere" && exec setsid timeout -k 10 "$run_limit" "${run_bin[@]}" -V NOTICE -L beside.log) >"$work/out" 2>"$work/err" &
beside_pid=$!
# the level is the last file loaded: once it is, the game plays (and is
# ended here: playing is sh_game_xvfb's)
level_loaded() { grep -qF "Level DATA/Levels/level1.txt loaded" "$work/elsewhere/beside.log" 2>/dev/null; }
wait_until 60 --while "$beside_pid" level_loaded
kill -0 "$beside_pid" 2>/dev/null || fail "the game ended"
# Every process of the game's session, not only its process group: a game
# left running keeps wine's keyboard from the next test's window.
end_session "$beside_pid"
cat "$work/elsewhere/beside.log" >>"$work/err"
has "Level DATA/Levels/level1.txt loaded"
has "No DATA folder in the working folder"
has "the game's folder $beside_shown is used instead"
hasnt "Unable to load font"
hasnt "Unable to load level"
if [ -z "$windows" ]; then
    # the build folder has its own, for a game started from there
    [ -f "$(dirname "$built_bin")/DATA/2Dumb.ttf" ] || fail "no DATA beside $built_bin"
fi
copy_bin "$work/bin"

if [ -n "$windows" ]; then
    # Started from cmd in a console (a terminal here, which wine's console
    # draws with cursor moves: compared without them and without blanks),
    # the windowed program's -v and log lines reach that console.
    case_name=console
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    (
        wine_env "$WINEPREFIX"
        cd "$(dirname "$bin")" &&
            timeout -k 10 "$run_limit" script -qec "wine cmd /c $(basename "$bin") -v" /dev/null </dev/null
    ) | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r \t' >"$work/err"
    has "Quorvex$version(built"
    has "isstarting..."
fi

# a FIFO at a data path would make the loaders wait for a writer forever:
# refused at once
if [ -z "$windows" ]; then
    mkdir -p "$work/DATA/Levels"
    mkfifo "$work/DATA/2Dumb.ttf"
    run_box fifo-font
    has "Unable to load font DATA/2Dumb.ttf"
    rm "$work/DATA/2Dumb.ttf"
    cp "$src/game/DATA/2Dumb.ttf" "$work/DATA/"
    mkfifo "$work/DATA/Levels/level1.txt"
    run_box fifo-level
    has "DATA/Levels/level1.txt is not a regular file"
    has "Unable to load level DATA/Levels/level1.txt"
    rm -rf "$work/DATA"
fi

# no X display: Allegro starts, its keyboard or mouse cannot; no box can be
# shown, the message on standard error alone, at once
if [ -z "$windows" ]; then
    shown_display=$DISPLAY
    unset DISPLAY
    run no-display 1
    export DISPLAY=$shown_display
    has "Unable to initialize"
    grep -qE "Unable to initialize (keyboard|mouse) handler" "$work/err" || fail "no keyboard or mouse message"
fi

# a display without OpenGL: the window cannot be made
if [ -z "$windows" ] && command -v Xvfb >/dev/null; then
    xvfb_stop
    if xvfb_start -screen 0 1280x1024x24 -extension GLX; then
        run_box no-glx
        has "Unable to create display"
        # the box of a missing file adds two lines below its message, the
        # reason and the path tried (standard error keeps its one line):
        # taller than the one-line box of the display
        case_name=box-reason
        height() { identify -format '%h' "$build/box-$1.png" 2>/dev/null || echo 0; }
        [ "$(height no-font)" -gt "$(height no-glx)" ] ||
            fail "the no-font box ($(height no-font) px) is not taller than the no-glx one ($(height no-glx) px)"
    else
        case_name=no-glx
        fail "Xvfb without GLX did not start"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "command line: all cases passed"
