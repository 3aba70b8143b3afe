#!/usr/bin/env bash
# The commands of docs/building.md's inner loop, run as they stand there (in
# the source folder, on the build folder of this ctest run for build/asan),
# each of them passing and each ctest among them running tests; and every
# script that the README or docs/ show started by its path is executable.
# (So the docs' examples pick no timed whole-game test: a second copy of one
# beside the whole run slows both past their bounds.)
# Usage: sh_docs_inner_loop.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
. "$src/tests/support/checks.sh"

# the indented lines after "The inner loop", up to the first blank line after them
awk '/^The inner loop/ { inside = 1; next }
     inside && /^    / { print substr($0, 5); seen = 1; next }
     inside && seen && /^$/ { exit }' "$src/docs/building.md" >"$tmp/commands"
[ "$(wc -l <"$tmp/commands")" -ge 3 ] || { echo "FAIL: no inner loop in docs/building.md"; exit 1; }

cd "$src"
while IFS= read -r line; do
    command=${line//build\/asan/\"$build\"}
    echo "+ $command"
    if ! eval "$command" >"$tmp/out" 2>&1; then
        tail -n 30 "$tmp/out"
        fail "$line"
    elif [[ $line == *ctest* ]] && ! grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$tmp/out"; then
        tail -n 5 "$tmp/out"
        fail "ran no test: $line"
    fi
done <"$tmp/commands"
# commands shown as "    scripts/x.sh ..." or "    ./build.sh ..." in the docs
for script in $(cat README.md docs/*.md | sed -n 's/^    \(\.\/\)\{0,1\}\([A-Za-z0-9_/.-]*\.sh\)\( .*\)\{0,1\}$/\2/p' | sort -u); do
    [ -x "$script" ] || fail "the docs run $script, which is not executable"
done

finish "docs/building.md: the $(wc -l <"$tmp/commands") commands of the inner loop passed"
