#!/usr/bin/env bash
# Installs the library from the build tree into a temporary prefix and builds
# a separate program against it, with find_package(korvane) and, for the C
# program, with pkg-config alone; then the same against a shared build of the
# library (SONAME, exported symbols).
set -euo pipefail
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# consumer PREFIX FLAGS: builds tests/consumer against the library installed
# in PREFIX, once through CMake and once through pkg-config, and runs both
consumer() {
  local prefix=$1 flags=$2 out pc
  rm -rf "$tmp/build"
  cmake -S "$src/tests/consumer" -B "$tmp/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$tmp/build" >/dev/null
  out=$("$tmp/build/consumer" 2>&1)
  echo "$out"
  grep -q 'NOTICE:[0-9]* .*->main:[0-9]* consumer 42' <<<"$out"
  out=$("$tmp/build/consumer_c" 2>&1)
  echo "$out"
  grep -q 'c consumer 7' <<<"$out"
  # short names of their own, every header inside extern "C"
  "$tmp/build/names_c" | grep -qx 'names c'
  "$tmp/build/names_cxx" | grep -qx 'names c++'
  "$tmp/build/wrapped_cxx" | grep -qx 'wrapped c++'

  pc=$(dirname "$(find "$prefix" -name korvane.pc)")
  # shellcheck disable=SC2046,SC2086 # the flags are words
  cc -o "$tmp/consumer_pc" "$src/tests/consumer/main.c" $flags \
    $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs korvane)
  out=$(LD_LIBRARY_PATH=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir korvane) "$tmp/consumer_pc" 2>&1)
  echo "$out"
  grep -q 'c consumer 7' <<<"$out"
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -f "$tmp/prefix/include/korvane/k_log.h"
# (text files: the binaries of this build name their sources for the log)
if grep -rlIF -e "$build" -e "$src" "$tmp/prefix"; then
  echo "FAIL: the files above hold a path of the build machine"
  exit 1
fi
flags="$(grep -q 'KORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && echo '-fsanitize=address,undefined' || true)"
consumer "$tmp/prefix" "$flags"
echo "install, find_package(korvane) and pkg-config work with the static library"

# the shared library, without sanitizers
cmake -S "$src" -B "$tmp/shared-build" -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_GAME=OFF >/dev/null
cmake --build "$tmp/shared-build" -j4 --target korvane >/dev/null
cmake --install "$tmp/shared-build" --prefix "$tmp/shared" >/dev/null
rm -rf "$tmp/shared-build"
lib=$(find "$tmp/shared" -name 'libkorvane.so.*.*.*')
version=$(PKG_CONFIG_PATH=$(dirname "$(find "$tmp/shared" -name korvane.pc)") pkg-config --modversion korvane)
[ "$(basename "$lib")" = "libkorvane.so.$version" ] || { echo "FAIL: $lib is not version $version"; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libkorvane.so.${version%%.*}" ] || { echo "FAIL: SONAME '$soname'"; exit 1; }
# what the library exports is what its public headers declare: no helper of
# its sources and no C++ symbol
bad=0
for sym in $(nm -D --defined-only "$lib" | awk '{print $3}'); do
  case $sym in __bss_start | _edata | _end) continue ;; esac
  grep -qw -- "$sym" "$src"/LIB/include/korvane/*.h || { echo "FAIL: $sym is exported"; bad=1; }
done
[ "$bad" = 0 ]
# read whole first: grep -q ends at its match, and under pipefail nm's
# SIGPIPE on the rest of a list longer than one buffer would fail the test
exports=$(nm -D --defined-only "$lib")
grep -qw k_log_reset <<<"$exports" || { echo "FAIL: public functions not exported"; exit 1; }
consumer "$tmp/shared" ""
echo "install, find_package(korvane) and pkg-config work with the shared library ($soname)"

# The library's calls to itself are bound inside it: no dynamic relocation
# names one of its own functions, and a program's own wildmatcase leaves
# scan_dir_ex's matching as it was.
own=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}')
relocs=$(readelf -W --relocs "$lib" | awk '{print $5}' | sed 's/@.*//')
if grep -Fxf <(echo "$own") <<<"$relocs"; then
  echo "FAIL: the calls above go through the dynamic linker, where a program's function of that name replaces the library's"
  exit 1
fi
"$tmp/build/interpose"
echo "the shared library keeps its own functions beside a program's of the same name"
