#!/usr/bin/env bash
# The timing-sensitive tests run again and again on a few cores, as proof that
# they wait for conditions and not for time (a benchmark, not a test: it
# prints figures and fails nothing but its own arguments):
#
#   scripts/soak.sh [--hog] CORES N
#
# On the first CORES of the cores this process may use (taskset), N rounds
# of four suites, each in its own ctest or node run:
#   display  the native sanitizer build's programs that draw on the X display
#            (ctest -L display in build/asan)
#   shell    the whole-game tests of that build (ctest -R ^sh_game_)
#   wine     the whole-game and display tests of the Windows build under wine
#            (ctest -L 'shell|display' in build/win, in one wine session), as
#            the windows phase runs them: a test that fails once runs again,
#            and any crash under wine fails the run
#   browser  the browser tests on the web zip (tests/web/browser_tests.sh:
#            browser, input and page at the same time, as the web phase runs
#            them)
# With --hog, a one-core CPU hog (stress-ng) runs on the same cores all along.
# The builds must be there (./build.sh soak makes them). Every bound scales as
# tests/support/timeouts.sh says for CORES cores unless
# QUORVEX_TEST_TIMEOUT_SCALE is set. Prints each run's result and time, then
# each suite's pass rate and slowest runs; the output of a failed run, or of
# one that passed only by a retry, is kept in build/soak/SUITE-ROUND.log.
set -uo pipefail
usage="usage: scripts/soak.sh [--hog] CORES N"
case ${1:-} in -h | --help) echo "$usage"; exit 0 ;; esac
hog=
if [ "${1:-}" = --hog ]; then
    hog=1
    shift
fi
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
cores=$1
rounds=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(dirname "$here")
cd "$src"
allowed=()
for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr , ' '); do
    allowed+=($(seq "${range%-*}" "${range#*-}"))
done
if ! [[ $cores =~ ^[0-9]+$ ]] || [ "$cores" -lt 1 ] || [ "$cores" -gt "${#allowed[@]}" ]; then
    echo "soak.sh: CORES must be a number from 1 to ${#allowed[@]}, not '$cores'" >&2
    exit 2
fi
if ! [[ $rounds =~ ^[0-9]+$ ]] || [ "$rounds" -lt 1 ]; then
    echo "soak.sh: N must be a number of rounds from 1, not '$rounds'" >&2
    exit 2
fi
list=$(IFS=,; echo "${allowed[*]:0:cores}")
web_zip=$(ls build/web/Quorvex-*-web.zip 2>/dev/null | head -n 1)
for need in build/asan/CTestTestfile.cmake build/win/CTestTestfile.cmake "$web_zip" tests/web/node_modules; do
    [ -e "$need" ] || { echo "soak.sh: no $need: run ./build.sh soak, which builds them" >&2; exit 2; }
done
export QUORVEX_TEST_TIMEOUT_SCALE=${QUORVEX_TEST_TIMEOUT_SCALE:-$(taskset -c "$list" bash tests/support/timeouts.sh)}
export ALSOFT_DRIVERS=null LP_NUM_THREADS=$cores
out=$src/build/soak
rm -rf "$out"
mkdir -p "$out"

hog_pid=
if [ -n "$hog" ]; then
    command -v stress-ng >/dev/null || { echo "soak.sh: --hog needs stress-ng (Debian: stress-ng)" >&2; exit 2; }
    taskset -c "$list" stress-ng --cpu 1 --quiet </dev/null >/dev/null 2>&1 &
    hog_pid=$!
fi
trap '[ -z "$hog_pid" ] || kill "$hog_pid" 2>/dev/null' EXIT

suite() { # name: one run of it, pinned
    local pin=(taskset -c "$list")
    case $1 in
    display) "${pin[@]}" bash tests/support/xvfb.sh ctest --test-dir build/asan -L display -j"$cores" --output-on-failure ;;
    shell) "${pin[@]}" bash tests/support/xvfb.sh ctest --test-dir build/asan -R '^sh_game_' -j"$cores" --output-on-failure ;;
    wine)
        rm -f build/win/wine-prefix*/drive_c/crashes.log
        "${pin[@]}" bash scripts/wine-session.sh build/win ctest --test-dir build/win -L 'shell|display' -j"$cores" \
            --output-on-failure --repeat until-pass:2 || return 1
        ! grep -E '^Unhandled exception| \(D\) ' build/win/wine-prefix*/drive_c/crashes.log 2>/dev/null
        ;;
    browser)
        "${pin[@]}" bash tests/web/browser_tests.sh "$web_zip" "$out/browser-tests"
        ;;
    esac
}

suites=(display shell wine browser)
echo "Soak: $rounds rounds of ${suites[*]} on $cores core(s) ($list)${hog:+ beside a one-core hog}," \
    "bounds scaled by $QUORVEX_TEST_TIMEOUT_SCALE"
for round in $(seq "$rounds"); do
    for name in "${suites[@]}"; do
        started=$(date +%s.%N)
        suite "$name" >"$out/$name-$round.log" 2>&1
        status=$?
        took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
        retried=0
        [ "$status" -eq 0 ] && grep -q '\*\*\*Failed' "$out/$name-$round.log" && retried=1
        echo "$name $round $status $took $retried" >>"$out/runs"
        if [ "$retried" = 1 ]; then
            # (wine's suite runs a failed test once more, as the windows phase does)
            echo "round $round: $name passed in $took s, after a retry of" \
                "$(grep -o '[^ ]* \.*\*\*\*Failed' "$out/$name-$round.log" | sed 's/ \.*\*\*\*Failed//' | sort -u | tr '\n' ' ')" \
                "(build/soak/$name-$round.log)"
        elif [ "$status" -eq 0 ]; then
            rm -f "$out/$name-$round.log"
            echo "round $round: $name passed in $took s"
        else
            echo "round $round: $name FAILED (status $status) in $took s: build/soak/$name-$round.log"
        fi
    done
done

echo "Soak on $cores core(s)${hog:+ beside a one-core hog}:"
awk -v suites="${suites[*]}" '
    { n[$1]++; if ($3 == 0) ok[$1]++; if ($5 == 1) again[$1]++; t[$1, n[$1]] = $4; r[$1, n[$1]] = $2; all++; if ($3 == 0) allok++ }
    END {
        split(suites, s, " ")
        for (i = 1; i in s; i++) {
            name = s[i]; line = ""
            # the three slowest runs
            for (k = 1; k <= 3 && k <= n[name]; k++) {
                best = 0
                for (j = 1; j <= n[name]; j++) if (!used[name, j] && (best == 0 || t[name, j] + 0 > t[name, best] + 0)) best = j
                used[name, best] = 1
                line = line sprintf("%s%s s (round %s)", k > 1 ? ", " : "", t[name, best], r[name, best])
            }
            printf "  %-8s %d of %d passed (%.0f %%%s); slowest %s\n", name, ok[name], n[name], 100 * ok[name] / n[name],
                again[name] ? sprintf(", %d of them after a retry", again[name]) : "", line
        }
        printf "  all      %d of %d runs passed (%.0f %%)\n", allok, all, 100 * allok / all
    }' "$out/runs"
