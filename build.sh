#!/usr/bin/env bash
# Installs what is missing (Debian/Ubuntu packages), builds, and then either
# starts the game or runs every test.
#   ./build.sh play [game options]   build (optimised) and start Quorvex from game/
#   ./build.sh test                  build with ASan+UBSan and run all tests, then
#                                    build the Debian package and test it,
#                                    build the library for Windows and run its tests under wine,
#                                    then run every fuzz target of fuzz/ for a bounded time
#   ./build.sh package               build the Debian package build/package/quorvex_<version>_amd64.deb
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

BUILD_PKGS=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev
  liballegro5-dev liballegro-audio5-dev liballegro-acodec5-dev liballegro-dialog5-dev
  liballegro-image5-dev liballegro-ttf5-dev libgl1-mesa-dri)
TEST_PKGS=(xvfb xauth xdotool imagemagick x11-utils desktop-file-utils man-db)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

# ---------------------------------------------------------------- Debian package
# Built with Debian's own compiler flags (dpkg-buildflags: hardening, and the
# source folder mapped away, so that no file names this machine's paths), in
# a subshell so that they reach no other build; CPack computes the
# dependencies with dpkg-shlibdeps.
PACKAGE_PKGS=(dpkg-dev file)

package_build() {
  install_missing "${BUILD_PKGS[@]}" "${PACKAGE_PKGS[@]}"
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CPPFLAGS_MAINT_STRIP=-Wdate-time \
      dpkg-buildflags --export=sh)"
    export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
    cmake -S . -B build/package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
      -DKORVANE_BUILD_TESTS=OFF
    cmake --build build/package -j"$jobs" --target Quorvex quorvex_linux_files
    cd build/package && cpack -G DEB
  )
}

package_tests() {
  local started=$SECONDS
  install_missing lintian
  package_build
  bash tests/package_deb.sh "$here" "$here/build/package"
  echo "Debian package and its tests: $((SECONDS - started)) s"
}

# ---------------------------------------------------------------- Windows
# The library and its tests cross-built for 64-bit Windows (mingw-w64) and run
# under wine, so that the Windows side of the platform layer runs as well.
# The game is not part of it: Debian has no Allegro for Windows.
WINDOWS_PKGS=(g++-mingw-w64-x86-64 wine wine64 googletest)

windows_tests() {
  local started=$SECONDS build=build/win rc=0
  install_missing "${WINDOWS_PKGS[@]}"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DKORVANE_BUILD_GAME=OFF
  cmake --build "$build" -j"$jobs"
  export WINEPREFIX="$here/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
  mkdir -p "$WINEPREFIX"
  # One wine server for the whole run, started away from ctest's output pipes
  # (a server or system process started by a test would keep them open); the
  # prefix and its system processes are prepared once, before the first test.
  # Every wine call is bounded, here and in cmake/wine-run.sh.
  timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
  timeout -k 10 300 wineboot -i </dev/null >/dev/null 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    (cd "$build" && timeout -k 10 1800 ctest --output-on-failure --timeout 300 -j"$jobs") || rc=$?
  else
    echo "wineboot -i failed (status $rc): no Windows tests run" >&2
  fi
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
  echo "Windows build and tests under wine: $((SECONDS - started)) s"
  return "$rc"
}

# ---------------------------------------------------------------- fuzzing
# Every fuzz target of fuzz/ (libFuzzer, clang, ASan+UBSan+LeakSanitizer) runs
# for a bounded time on its seed corpus in fuzz/corpus/<target>; any crash,
# leak, timeout, memory blow-up or failed property fails the run. New inputs go
# to build/fuzz/work, findings to build/fuzz/artifacts; fuzz/corpus is only
# read. KORVANE_FUZZ_SECONDS sets the time per target (README: Fuzzing).
FUZZ_PKGS=(clang libclang-rt-14-dev)

fuzz_run() {
  local started=$SECONDS build=build/fuzz seconds=${KORVANE_FUZZ_SECONDS:-20}
  install_missing "${FUZZ_PKGS[@]}"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF
  cmake --build "$build" -j"$jobs" --target fuzzers
  local out="$here/$build" targets=() t running=0 passed=0 failed=0 runs status
  rm -rf "$out/artifacts"
  mkdir -p "$out/artifacts"
  for t in fuzz/corpus/*/; do targets+=("$(basename "$t")"); done
  # As many targets at a time as there are cores; each stops after its time.
  # Paths are absolute: the targets that read files change their directory.
  for t in "${targets[@]}"; do
    mkdir -p "$out/work/$t"
    (
      status=0
      UBSAN_OPTIONS=print_stacktrace=1 "$out/fuzz/$t" "$out/work/$t" "$here/fuzz/corpus/$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$t-" >"$out/$t.log" 2>&1 </dev/null || status=$?
      echo "$status" >"$out/$t.status"
    ) &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
  for t in "${targets[@]}"; do
    status=$(cat "$out/$t.status" 2>/dev/null || echo "?")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -n 1)
    if [ "$status" = "0" ]; then
      echo "fuzz: $t: ${runs:-?} runs in $seconds s, no finding"
      passed=$((passed + 1))
    else
      echo "fuzz: $t FAILED (status $status), the end of $build/$t.log:" >&2
      tail -n 60 "$out/$t.log" >&2
      failed=$((failed + 1))
    fi
  done
  echo "Fuzzing: ${#targets[@]} targets, $((SECONDS - started)) s"
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

case "${1:-}" in
play)
  shift
  install_missing "${BUILD_PKGS[@]}"
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF
  cmake --build build/release -j"$jobs" --target Quorvex
  cd game
  exec ../build/release/Quorvex "$@"
  ;;
test)
  install_missing "${BUILD_PKGS[@]}" "${TEST_PKGS[@]}"
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_BENCH=ON
  cmake --build build/asan -j"$jobs"
  export ALSOFT_DRIVERS=null
  # every test gets a private X server, so the game and its dialogs have a display
  (cd build/asan && xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --output-on-failure --timeout 900 -j"$jobs")
  package_tests
  windows_tests
  fuzz_run
  ;;
package)
  package_build
  ;;
*)
  echo "usage: $0 play [game options] | test | package" >&2
  exit 2
  ;;
esac
