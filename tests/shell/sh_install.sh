#!/usr/bin/env bash
# Installs the library from the build tree into a temporary prefix and builds
# a separate program against it, with find_package(korvane) and, for the C
# programs, with pkg-config alone: the core and the gfx library together,
# then the core's component alone (no gfx header, no Allegro named anywhere);
# then the same against a shared build of both libraries (SONAME, exported
# symbols), and a build with the gfx library switched off where Allegro is
# installed.
set -euo pipefail
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

gfx_headers=(k_anim.h k_batch.h k_particles.h)

# consumer PREFIX FLAGS: builds tests/consumer against the library installed
# in PREFIX, once through CMake and once through pkg-config, and runs them;
# the gfx program too when the gfx library is there
consumer() {
  local prefix=$1 flags=$2 out pc libdir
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
  libdir=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir korvane)
  # shellcheck disable=SC2046,SC2086 # the flags are words
  cc -o "$tmp/consumer_pc" "$src/tests/consumer/main.c" $flags \
    $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs korvane)
  out=$(LD_LIBRARY_PATH=$libdir "$tmp/consumer_pc" 2>&1)
  echo "$out"
  grep -q 'c consumer 7' <<<"$out"

  if [ -f "$pc/korvane-gfx.pc" ]; then
    [ -x "$tmp/build/consumer_gfx" ] || { echo "FAIL: korvane::gfx not found in $prefix"; exit 1; }
    "$tmp/build/consumer_gfx" 2>&1 | grep 'gfx consumer [0-9]'
    # shellcheck disable=SC2046,SC2086
    cc -o "$tmp/consumer_gfx_pc" "$src/tests/consumer/gfx.c" $flags \
      $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs korvane-gfx)
    LD_LIBRARY_PATH=$libdir "$tmp/consumer_gfx_pc" 2>&1 | grep 'gfx consumer [0-9]'
  else
    [ ! -e "$tmp/build/consumer_gfx" ] || { echo "FAIL: korvane::gfx without korvane-gfx.pc"; exit 1; }
  fi
}

# core_only PREFIX: the core installed alone has no gfx file, and neither its
# headers nor its pkg-config file take Allegro
core_only() {
  local prefix=$1 h
  for h in "${gfx_headers[@]}"; do
    [ ! -e "$prefix/include/korvane/$h" ] || { echo "FAIL: $h installed without the gfx library"; exit 1; }
  done
  if find "$prefix" -name '*korvane-gfx*' -o -name 'korvaneGfx*' | grep .; then
    echo "FAIL: gfx files installed with the core alone"
    exit 1
  fi
  if grep -rl '#include <allegro' "$prefix/include" || grep -il allegro "$(find "$prefix" -name korvane.pc)"; then
    echo "FAIL: the core's installed files above take Allegro"
    exit 1
  fi
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -f "$tmp/prefix/include/korvane/k_log.h"
test -f "$tmp/prefix/include/korvane/k_version.h"
if [ -f "$build/korvane-gfx.pc" ]; then
  for h in "${gfx_headers[@]}"; do test -f "$tmp/prefix/include/korvane/$h"; done
fi
# (text files: the binaries of this build name their sources for the log)
if grep -rlIF -e "$build" -e "$src" "$tmp/prefix"; then
  echo "FAIL: the files above hold a path of the build machine"
  exit 1
fi
flags="$(grep -q 'KORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && echo '-fsanitize=address,undefined' || true)"
consumer "$tmp/prefix" "$flags"
echo "install, find_package(korvane) and pkg-config work with the static libraries"

cmake --install "$build" --prefix "$tmp/core" --component korvane >/dev/null
core_only "$tmp/core"
consumer "$tmp/core" "$flags"
echo "the core's component alone: no gfx header, no Allegro, and the programs build"

# the shared libraries, without sanitizers
cmake -S "$src" -B "$tmp/shared-build" -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_GAME=OFF >/dev/null
cmake --build "$tmp/shared-build" -j4 --target korvane korvane_gfx >/dev/null
cmake --install "$tmp/shared-build" --prefix "$tmp/shared" >/dev/null
rm -rf "$tmp/shared-build"
version=$(PKG_CONFIG_PATH=$(dirname "$(find "$tmp/shared" -name korvane.pc)") pkg-config --modversion korvane)
for name in korvane korvane-gfx; do
  lib=$(find "$tmp/shared" -name "lib$name.so.*.*.*")
  [ "$(basename "$lib")" = "lib$name.so.$version" ] || { echo "FAIL: '$lib' is not version $version"; exit 1; }
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$name.so.${version%%.*}" ] || { echo "FAIL: SONAME '$soname'"; exit 1; }
  # what the library exports is what its installed headers declare: no
  # helper of its sources and no C++ symbol
  bad=0
  for sym in $(nm -D --defined-only "$lib" | awk '{print $3}'); do
    case $sym in __bss_start | _edata | _end) continue ;; esac
    grep -qw -- "$sym" "$tmp/shared"/include/korvane/*.h || { echo "FAIL: $sym is exported"; bad=1; }
  done
  [ "$bad" = 0 ]
  echo "$soname: $(nm -D --defined-only "$lib" | grep -c ' T ') functions exported"
done
# the core needs no Allegro, the gfx library the core
readelf -d "$tmp/shared"/lib*/libkorvane.so."$version" | grep NEEDED | grep -i allegro &&
  { echo "FAIL: the core needs Allegro"; exit 1; }
readelf -d "$tmp/shared"/lib*/libkorvane-gfx.so."$version" | grep -q "NEEDED.*\[libkorvane.so.${version%%.*}\]"
# read whole first: grep -q ends at its match, and under pipefail nm's
# SIGPIPE on the rest of a list longer than one buffer would fail the test
exports=$(nm -D --defined-only "$tmp/shared"/lib*/libkorvane.so."$version")
grep -qw k_log_reset <<<"$exports" || { echo "FAIL: public functions not exported"; exit 1; }
grep -qw k_version <<<"$exports" || { echo "FAIL: k_version not exported"; exit 1; }
consumer "$tmp/shared" ""
echo "install, find_package(korvane) and pkg-config work with the shared libraries"

# The library's calls to itself are bound inside it: no dynamic relocation
# names one of its own functions, and a program's own wildmatcase leaves
# scan_dir_ex's matching as it was.
for lib in "$tmp/shared"/lib*/libkorvane.so."$version" "$tmp/shared"/lib*/libkorvane-gfx.so."$version"; do
  own=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}')
  relocs=$(readelf -W --relocs "$lib" | awk '{print $5}' | sed 's/@.*//')
  if grep -Fxf <(echo "$own") <<<"$relocs"; then
    echo "FAIL: the calls above of $(basename "$lib") go through the dynamic linker, where a program's function of that name replaces the library's"
    exit 1
  fi
done
"$tmp/build/interpose"
echo "the shared library keeps its own functions beside a program's of the same name"

# the gfx library switched off where Allegro is installed: the core alone
cmake -S "$src" -B "$tmp/core-build" -DKORVANE_BUILD_GFX=OFF -DCMAKE_BUILD_TYPE=Release \
  -DKORVANE_BUILD_TESTS=OFF >"$tmp/core-build.log"
cmake --build "$tmp/core-build" -j4 >/dev/null
[ ! -e "$tmp/core-build/Quorvex" ] || { echo "FAIL: the game built without the gfx library"; exit 1; }
cmake --install "$tmp/core-build" --prefix "$tmp/core-off" >/dev/null
core_only "$tmp/core-off"
consumer "$tmp/core-off" ""
echo "-DKORVANE_BUILD_GFX=OFF: the core alone, installed without a gfx file"
