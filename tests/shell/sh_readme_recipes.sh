#!/usr/bin/env bash
# The recipes of the README's "Using korvane from another project", run as
# they are written: its install commands (into a temporary prefix and build
# folder instead of /usr/local and build/lib, without sudo), its two CMake
# lines in a project of their own, and its pkg-config command, each program
# then run. A recipe that stops working there fails here.
# Usage: sh_readme_recipes.sh <source dir> [<build dir>]
set -u
src=${1:?source dir}
. "$src/tests/support/checks.sh"

# the indented lines of the section, its code
sed -n '/^## Using korvane from another project/,/^## /p' "$src/README.md" |
    sed -n 's/^    //p' >"$tmp/code"
grep -q . "$tmp/code" || { echo "FAIL: no recipe in the README's section"; exit 1; }

# (no space: pkg-config output in $(...) cannot carry one)
prefix="$tmp/prefix"
# the README's own folders, replaced by the test's
local_paths() { sed -e "s|/usr/local|\"$prefix\"|g" -e "s|build/lib|\"$tmp/lib build\"|g" -e 's/^sudo //'; }

installs=$(grep -E '^(sudo )?cmake ' "$tmp/code" | local_paths)
[ "$(wc -l <<<"$installs")" -ge 3 ] || fail "fewer than three install commands: $installs"
(
    cd "$src"
    while read -r line; do
        echo "+ $line"
        eval "$line" >"$tmp/step.log" 2>&1 || { tail -n 30 "$tmp/step.log"; exit 1; }
    done <<<"$installs"
) || fail "an install command failed"
[ -f "$prefix/include/korvane/k_log.h" ] || fail "no headers in the prefix"
[ -d "$prefix/share/quorvex" ] && fail "the library's install installed the game"

# the CMake lines, in a project of their own
mkdir -p "$tmp/app"
cp "$src/tests/consumer/main.c" "$tmp/app/main.c"
{
    echo 'cmake_minimum_required(VERSION 3.18)'
    echo 'project(myprog C CXX)'
    echo 'add_executable(myprog main.c)'
    grep -E '^(find_package|target_link_libraries)\(' "$tmp/code"
} >"$tmp/app/CMakeLists.txt"
[ "$(grep -c -E '^(find_package|target_link_libraries)\(' "$tmp/app/CMakeLists.txt")" -eq 2 ] ||
    fail "the README's CMake lines: $(cat "$tmp/app/CMakeLists.txt")"
if cmake -S "$tmp/app" -B "$tmp/app/build" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/app.log" 2>&1 &&
    cmake --build "$tmp/app/build" >>"$tmp/app.log" 2>&1; then
    "$tmp/app/build/myprog" 2>&1 | grep -q 'c consumer 7' || fail "the CMake-built program's output"
else
    tail -n 30 "$tmp/app.log"
    fail "the CMake recipe"
fi

# the pkg-config command, with PKG_CONFIG_PATH as the README says
pc_line=$(grep -E '^cc .*pkg-config' "$tmp/code")
[ -n "$pc_line" ] || fail "no pkg-config command"
if (cd "$tmp/app" && PKG_CONFIG_PATH="$prefix/lib/pkgconfig" eval "$pc_line -o myprog_pc") >"$tmp/pc.log" 2>&1; then
    "$tmp/app/myprog_pc" 2>&1 | grep -q 'c consumer 7' || fail "the pkg-config-built program's output"
else
    cat "$tmp/pc.log"
    fail "the pkg-config recipe: $pc_line"
fi
finish "the README's library recipes: install, CMake and pkg-config"
