#!/usr/bin/env bash
# The three browser tests on a web zip, at the same time, each with its own
# browser and server: much of their time is waiting by design (a tab hidden
# for 30 s, a page loading at 400 kbit/s), which they then spend together.
# With fewer than 4 cores (nproc: taskset counts) they run one after
# another: three browsers drawing on two cores leave the game's frame pace
# to the machine, which the tests' pace checks would then measure.
#
#   tests/web/browser_tests.sh ZIP LOGDIR
#
# Each test's output goes to LOGDIR/NAME.log (made; emptied first) and is
# shown whole once it has ended, with its time; the status is 0 when all
# three passed, else the last failure's. Each is bounded (tests/support/
# timeouts.sh). Needs tests/web/node_modules (npm ci).
set -u
[ $# -eq 2 ] || { echo "usage: tests/web/browser_tests.sh ZIP LOGDIR" >&2; exit 2; }
zip=$1
logs=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../support/timeouts.sh"
rm -rf "$logs"
mkdir -p "$logs" || exit 2
# name:bound in seconds (base figures, scaled)
tests=(browser:300 input:300 page:330)
one() { # name:bound
    local started=$SECONDS status=0
    timeout -k 10 "$(scaled "${1#*:}")" node "$here/${1%:*}_test.mjs" "$zip" || status=$?
    echo "${1%:*}_test: $((SECONDS - started)) s"
    return "$status"
}
rc=0
if [ "$(nproc)" -lt 4 ]; then
    for test in "${tests[@]}"; do
        one "$test" 2>&1 | tee "$logs/${test%:*}.log"
        status=${PIPESTATUS[0]}
        [ "$status" -eq 0 ] || rc=$status
    done
    exit "$rc"
fi
pids=()
for test in "${tests[@]}"; do
    one "$test" >"$logs/${test%:*}.log" 2>&1 &
    pids+=($!)
done
for i in "${!tests[@]}"; do
    wait "${pids[$i]}" || rc=$?
    cat "$logs/${tests[$i]%:*}.log"
done
exit "$rc"
