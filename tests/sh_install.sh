#!/usr/bin/env bash
# Installs the library from the build tree into a temporary prefix and builds
# a separate program against it with find_package(korvane).
set -euo pipefail
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -f "$tmp/prefix/include/korvane/k_log.h"
flags="$(grep -q 'KORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && echo '-fsanitize=address,undefined' || true)"
cmake -S "$src/tests/consumer" -B "$tmp/build" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$tmp/build" >/dev/null
out=$("$tmp/build/consumer" 2>&1)
echo "$out"
grep -q 'NOTICE:[0-9]* .*->main:[0-9]* consumer 42' <<<"$out"
out=$("$tmp/build/consumer_c" 2>&1)
echo "$out"
grep -q 'c consumer 7' <<<"$out"
echo "install and find_package(korvane) work"
