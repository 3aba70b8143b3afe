#!/usr/bin/env bash
# Installs what is missing (Debian/Ubuntu packages), builds, and then either
# starts the game or runs every test.
#   ./build.sh play [game options]   build (optimised) and start Quorvex from game/
#   ./build.sh test                  build with ASan+UBSan and run all tests, then
#                                    build the Debian package and test it,
#                                    build the game for Windows with its zip and run its tests
#                                    under wine, then run every fuzz target of fuzz/ for a
#                                    bounded time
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
# The whole game cross-built for 64-bit Windows (mingw-w64): Allegro and
# FreeType built statically from their release archives (cached in
# build/allegro-mingw), then the library, the game, every test and the
# players' zip in build/win; the tests run under wine on a private X server,
# the whole-program test on Quorvex.exe unpacked from the zip.
WINDOWS_PKGS=(g++-mingw-w64-x86-64 wine wine64 googletest)

windows_tests() {
  local started=$SECONDS step build=build/win rc=0 xvfb_pid display_file
  install_missing "${WINDOWS_PKGS[@]}"
  step=$SECONDS
  cmake/build-allegro-mingw.sh --prefix build/allegro-mingw --jobs "$jobs"
  echo "Windows: Allegro and FreeType: $((SECONDS - step)) s"
  step=$SECONDS
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DALLEGRO_ROOT="$here/build/allegro-mingw"
  cmake --build "$build" -j"$jobs"
  echo "Windows: build of the library, the game, the tests and the zip: $((SECONDS - step)) s"
  step=$SECONDS

  # Wine takes the screen's size from the display its server starts on: the
  # server, the prefix's set-up and every test share one X server.
  display_file=$(mktemp)
  Xvfb -displayfd 7 -screen 0 1600x1000x24 -nolisten tcp 7>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
  [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start: no Windows tests run" >&2; return 1; }
  export WINEPREFIX="$here/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
  mkdir -p "$WINEPREFIX"
  # One wine server for the whole run, started away from ctest's output pipes
  # (a server or system process started by a test would keep them open); the
  # prefix and its system processes are prepared once, before the first test,
  # by a first program (wine creates the prefix when it is new). Not with an
  # explicit "wineboot -i": as the first program of a server it starts a
  # second service manager beside the one wine starts itself, and then every
  # program that needs the RPC service waits 10 s for it, again and again.
  # Every wine call is bounded, here and in cmake/wine-run.sh.
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
  timeout -k 10 300 wine cmd /c exit </dev/null >/dev/null 2>&1 || rc=$?
  # wine's desktop, held for the whole run (tests/wine_desktop.cpp) and ended
  # with the server
  local desktop_out="$here/$build/wine-desktop.out"
  rm -f "$desktop_out"
  timeout 3600 wine "$build/tests/wine_desktop.exe" </dev/null >"$desktop_out" 2>/dev/null &
  for _ in $(seq 600); do grep -q ready "$desktop_out" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$desktop_out" 2>/dev/null || echo "wine's desktop did not come up within 60 s" >&2
  if [ "$rc" -eq 0 ]; then
    (cd "$build" && timeout -k 10 1800 ctest --output-on-failure --timeout 300 -j"$jobs") || rc=$?
  else
    echo "wine could not be started (status $rc): no Windows tests run" >&2
  fi
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
  echo "Windows: tests under wine: $((SECONDS - step)) s"
  echo "Windows: $((SECONDS - started)) s in all; zip: $(ls "$build"/Quorvex-*-win64.zip 2>/dev/null)"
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
