# The bounds of the tests, scaled for the machine. Every timeout of a test
# (ctest's TIMEOUT properties, the waits of the shell tests and of the browser
# tests, wine-run.sh's limit) is written as a base figure in seconds, what a
# machine with 8 free cores needs with room to spare, and multiplied by one
# scale:
#   QUORVEX_TEST_TIMEOUT_SCALE   when set: a positive number (1.5 is allowed)
#   else                         1 with 8 cores or more for this process
#                                (nproc: taskset counts), else 8 / cores
#                                rounded up (4 on 2 cores, 8 on 1)
# A bound is where a test gives up on a condition it waits for; a test that
# passes never waits for one, so a larger scale costs a passing run nothing.
#
# Sourced:  . tests/support/timeouts.sh
#   timeout_scale [CORES]    prints the scale (for CORES cores when given, else
#                            for this process's); status 2 (and a message) when
#                            QUORVEX_TEST_TIMEOUT_SCALE is not a positive number
#   scaled SECONDS           prints SECONDS times the scale, rounded up to a
#                            whole second
#   wait_until SECONDS [--while PID] COMMAND...
#                            runs COMMAND (in this shell, so that it may set
#                            variables) every 0.1 s until it succeeds, for at
#                            most SECONDS scaled and, with --while, while PID
#                            lives; status 0 once it succeeded, 1 when the
#                            bound ran out or PID ended first; sets
#                            waited_for (the seconds it took, or the bound)
# Run:      bash tests/support/timeouts.sh [--cores N] [SECONDS...]
#   prints the scale (for N cores), or each SECONDS scaled, one a line (CMake
#   and the browser tests take theirs from here); status 2 on a bad setting.

timeout_scale() { # [cores]
    local scale=${QUORVEX_TEST_TIMEOUT_SCALE:-} cores=${1:-}
    if [ -n "$scale" ]; then
        if ! [[ $scale =~ ^[0-9]*\.?[0-9]+$ ]] || ! awk -v s="$scale" 'BEGIN { exit !(s > 0) }'; then
            echo "QUORVEX_TEST_TIMEOUT_SCALE must be a positive number, not '$scale'" >&2
            return 2
        fi
        echo "$scale"
        return 0
    fi
    [ -n "$cores" ] || cores=$(nproc 2>/dev/null || echo 1)
    if [ "$cores" -ge 8 ]; then echo 1; else echo $(((8 + cores - 1) / cores)); fi
}

scaled() { # seconds
    local scale
    scale=$(timeout_scale) || return 2
    awk -v s="$scale" -v t="$1" 'BEGIN { v = s * t; r = int(v); if (r < v) r++; print r }'
}

wait_until() { # seconds [--while pid] command...
    local bound pid= started=$SECONDS
    bound=$(scaled "$1") || return 2
    shift
    if [ "${1:-}" = --while ]; then
        pid=$2
        shift 2
    fi
    while :; do
        if "$@"; then
            waited_for=$((SECONDS - started))
            return 0
        fi
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            waited_for=$((SECONDS - started))
            return 1
        fi
        if [ $((SECONDS - started)) -ge "$bound" ]; then
            waited_for=$bound
            return 1
        fi
        sleep 0.1
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    if [ "${1:-}" = --cores ]; then
        [[ ${2:-} =~ ^[1-9][0-9]*$ ]] && [ $# -eq 2 ] || { echo "usage: $0 --cores N | [SECONDS...]" >&2; exit 2; }
        timeout_scale "$2" || exit 2
    elif [ $# -eq 0 ]; then
        timeout_scale || exit 2
    else
        for t in "$@"; do
            [[ $t =~ ^[0-9]+$ ]] || { echo "usage: $0 --cores N | [SECONDS...]" >&2; exit 2; }
            scaled "$t" || exit 2
        done
    fi
fi
