#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds, and then starts
# the game or runs one phase of the tests, or all of them. Each phase installs
# what it needs and can be run alone; ./build.sh help lists the commands, from
# their table at the end of this file. Sourced (by scripts/release.sh), it
# defines its steps and runs no command.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

BUILD_PKGS=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev
  liballegro5-dev liballegro-audio5-dev liballegro-acodec5-dev liballegro-dialog5-dev
  liballegro-image5-dev liballegro-ttf5-dev libx11-dev libgl1-mesa-dri librsvg2-bin)
# (gdb: the stacks of a game that hangs in a test)
TEST_PKGS=(xvfb xauth xdotool imagemagick x11-utils desktop-file-utils man-db openbox python3 time gdb)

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

# a command as root, through sudo when not root
run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# What every command starts from (the top level, here rather than loose so
# that tests/shell/phase_packages.sh reads it as it reads the steps).
build_init() {
  jobs=$(nproc 2>/dev/null || echo 2)
  # Every date that a build carries (the game's -v line, the changelog, the
  # members of every archive) is the sources' own: the last commit's time
  # unless SOURCE_DATE_EPOCH is set (docs/releasing.md).
  SOURCE_DATE_EPOCH=$(bash scripts/source-date-epoch.sh)
  export SOURCE_DATE_EPOCH
  # Every bound of the tests scales with one setting (tests/support/timeouts.sh,
  # docs/testing.md), fixed here once for every configure and test of the run.
  . tests/support/timeouts.sh
  timeout_scale_given=${QUORVEX_TEST_TIMEOUT_SCALE:-}
  QUORVEX_TEST_TIMEOUT_SCALE=$(timeout_scale) || exit 2
  export QUORVEX_TEST_TIMEOUT_SCALE
}
build_init

# A step that `test` starts in the background: its output in LOG, its exit
# status in LOG.status (read from there: a phase's own `wait` may reap it).
# It runs at the lowest priority: the phases beside it run the game in real
# windows and under wine with bounded waits, and on a small machine a build
# at their priority would take their time.
background_start() { # log cmd...
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  rm -f "$log.status"
  (
    rc=0
    nice -n 19 "$@" </dev/null >"$log" 2>&1 || rc=$?
    echo "$rc" >"$log.status"
  ) &
}

# Waits for the background step of LOG to end; true when it succeeded, else
# shows the end of its log.
background_wait() { # log what
  local log=$1
  while [ ! -f "$log.status" ]; do
    wait -n 2>/dev/null || sleep 1
  done
  [ "$(cat "$log.status")" = 0 ] && return 0
  tail -n 40 "$log" >&2
  echo "$2 failed (log: $log)" >&2
  return 1
}

# ---------------------------------------------------------------- Debian package
# Built with Debian's own compiler flags (dpkg-buildflags: hardening, and the
# source folder mapped away, so that no file names this machine's paths), in
# a subshell so that they reach no other build; CPack computes the
# dependencies with dpkg-shlibdeps.
# (doxygen: the library's reference in libkorvane-dev)
PACKAGE_PKGS=(dpkg-dev file doxygen)

package_build() {
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CPPFLAGS_MAINT_STRIP=-Wdate-time \
      dpkg-buildflags --export=sh)"
    export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
    cmake -S . -B build/package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
      -DKORVANE_BUILD_TESTS=OFF
    cmake --build build/package -j"$jobs" --target Quorvex quorvex_linux_files korvane korvane_gfx
    # the library's packages (libkorvane0, libkorvane-dev, ...): its shared
    # build beside, the static libraries from the game's build
    cmake -S . -B build/package-lib -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
      -DBUILD_SHARED_LIBS=ON -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_GAME=OFF -DKORVANE_BUILD_DOCS=ON \
      -DCMAKE_SKIP_BUILD_RPATH=ON
    # (with the reference: Doxygen fails on anything undocumented. Without a
    # build tree's rpath: the install removes it, but its text would stay in
    # the gfx library's string table, naming this folder)
    cmake --build build/package-lib -j"$jobs"
    bash scripts/korvane-debs.sh build/package-lib build/package build/package
    # CPack gives the .deb's own members (debian-binary, control.tar.gz,
    # data.tar.gz) the modes of its temporary files, which follow the umask
    cd build/package && umask 022 && cpack -G DEB
  )
}

phase_package() {
  local started=$SECONDS
  install_missing $(phase_packages package)
  package_build
  bash tests/shell/package_deb.sh "$here" "$here/build/package"
  bash tests/shell/korvane_debs.sh "$here" "$here/build/package"
  # (as root: debootstrap and chroot; Debian's archive must be reachable)
  local step=$SECONDS
  run_as_root bash tests/shell/korvane_debs_chroot.sh "$here" "$here/build/package"
  echo "The library's packages in a fresh root: $((SECONDS - step)) s"
  echo "Debian packages and their tests: $((SECONDS - started)) s"
}

# ---------------------------------------------------------------- Windows
# The whole game cross-built for 64-bit Windows (mingw-w64): Allegro and
# FreeType built statically from their release archives (once per machine:
# scripts/deps-common.sh), then the library, the game, every test and the
# players' zip in build/win; the tests run under wine on a private X server,
# the whole-program test on Quorvex.exe unpacked from the zip. (icoutils:
# icotool makes the executable's icon, wrestool reads its resources back.)
WINDOWS_PKGS=(cmake make pkg-config g++-mingw-w64-x86-64 librsvg2-bin icoutils zip)
# and for its tests (GoogleTest from Debian's sources; strings reads the
# version resource back)
WINE_PKGS=(wine wine64 googletest binutils)

# The Allegro prefix, built once per machine and then reused while its stamp
# holds; sets windows_root to it.
windows_prefix() {
  local step=$SECONDS
  windows_root=$(scripts/build-allegro-mingw.sh --jobs "$jobs" --print-prefix)
  echo "Windows: Allegro and FreeType: $((SECONDS - step)) s ($windows_root)"
}

# The Windows build in BUILD of the sources in the current folder, on a built
# prefix; further arguments go to cmake's configure step.
windows_build() { # prefix build [cmake args]
  local prefix=$1 build=$2 step=$SECONDS
  shift 2
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DALLEGRO_ROOT="$prefix" "$@"
  cmake --build "$build" -j"$jobs"
  echo "Windows: build in $build: $((SECONDS - step)) s"
}

phase_windows() { # [ctest args]
  local started=$SECONDS step build=build/win rc=0 windows_root
  install_missing $(phase_packages windows)
  windows_prefix
  windows_build "$windows_root" "$build"
  step=$SECONDS
  # a private X server, one wine server and wine's desktop for the whole run
  # (scripts/wine-session.sh says why). On a loaded machine wine now and then
  # loses a test's process as it exits (status 137 just after the test
  # passed): a failed test runs once more, and ctest's log names it; a test
  # that fails twice fails the phase.
  # A crash is never one of those: winedbg's reports (scripts/wine-session.sh)
  # fail the phase whatever the retry made of the test.
  rm -f "$build"/wine-prefix*/drive_c/crashes.log
  bash scripts/wine-session.sh "$build" \
    timeout -k 10 "$(scaled 1800)" ctest --test-dir "$build" --output-on-failure --timeout "$(scaled 300)" -j"$jobs" \
    --repeat until-pass:2 "$@" || rc=$?
  local crashes
  for crashes in "$build"/wine-prefix*/drive_c/crashes.log; do
    [ -s "$crashes" ] || continue
    echo "Windows: a program crashed under wine (winedbg's reports: $crashes):" >&2
    grep -E '^Unhandled exception| \(D\) ' "$crashes" >&2
    rc=1
  done
  echo "Windows: tests under wine: $((SECONDS - step)) s"
  echo "Windows: $((SECONDS - started)) s in all; zip: $(ls "$build"/Quorvex-*-win64.zip 2>/dev/null)"
  return "$rc"
}

# ---------------------------------------------------------------- web
# The game as WebAssembly with Debian's emscripten: Allegro, SDL2, FreeType,
# libpng and zlib built from their release archives (once per machine:
# scripts/deps-common.sh), then the library, the game, the library's tests and
# the players' zip in build/web; the library's tests and the page's server's
# (tests/web/serve_test.mjs) run under node, the game
# from the unpacked zip in headless Chromium (tests/web, puppeteer-core from
# npm at the version of tests/web/package-lock.json, driving Debian's
# chromium).
WEB_PKGS=(emscripten nodejs chromium zip unzip cmake make pkg-config librsvg2-bin googletest)

web_packages() {
  install_missing $(phase_packages web)
}

# The web prefix is the longest step on an empty cache, and mostly one
# configure script after another: `test` starts it first, beside the phases
# before web (its output in build/web-deps.log).
web_deps_background() {
  web_packages
  mkdir -p build
  web_deps_log=$here/build/web-deps.log
  echo "Web: Allegro and its dependencies built in the background (log: $web_deps_log)"
  background_start "$web_deps_log" scripts/build-web-deps.sh --jobs "$jobs"
}

# Dependencies (waiting for the background build when one was started), the
# build and the zip; further arguments go to cmake's configure step. Sets
# web_zip.
web_build() { # [cmake args]
  local step prefix
  web_packages
  # emcc links with acorn and friends from Debian's node modules
  export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
  step=$SECONDS
  if [ -n "${web_deps_log:-}" ]; then
    background_wait "$web_deps_log" "Web: the background build of the dependencies"
    web_deps_log=
  fi
  prefix=$(scripts/build-web-deps.sh --jobs "$jobs" --print-prefix)
  echo "Web: Allegro, SDL2, FreeType, libpng and zlib: $((SECONDS - step)) s ($prefix)"
  step=$SECONDS
  emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release -DALLEGRO_ROOT="$prefix" "$@"
  cmake --build build/web -j"$jobs"
  web_zip=$(ls "$PWD"/build/web/Quorvex-*-web.zip)
  echo "Web: build of the library, the game, the tests and the zip: $((SECONDS - step)) s"
}

phase_web() { # --serve | [ctest args of the node part]
  if [ "${1:-}" = --serve ]; then
    web_serve
  fi
  local started=$SECONDS step rc=0 web_zip
  install_missing $(phase_packages web)
  web_build
  step=$SECONDS
  timeout -k 10 "$(scaled 1200)" ctest --test-dir build/web --output-on-failure --timeout "$(scaled 300)" -j"$jobs" "$@" ||
    rc=$?
  echo "Web: the library's tests under node: $((SECONDS - step)) s"
  step=$SECONDS
  timeout -k 10 "$(scaled 60)" node --test tests/web/serve_test.mjs || rc=$?
  echo "Web: the page's server: $((SECONDS - step)) s"
  step=$SECONDS
  browser_test_deps
  tests/web/browser_tests.sh "$web_zip" build/web/browser-tests || rc=$?
  echo "Web: the game in headless Chromium: $((SECONDS - step)) s"
  echo "Web: $((SECONDS - started)) s in all; zip: $web_zip"
  return "$rc"
}

# What the browser tests import (puppeteer-core at the version of the lock file)
browser_test_deps() {
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
}

# The zip unpacked into build/web/site and served on 127.0.0.1 until stopped.
web_serve() {
  local web_zip site="$here/build/web/site"
  install_missing $(phase_packages web)
  web_build
  rm -rf "$site"
  unzip -q "$web_zip" -d "$site"
  exec node tests/support/serve.mjs "$site" "${QUORVEX_WEB_PORT:-8080}"
}

# ---------------------------------------------------------------- fuzzing
# Every fuzz target of fuzz/ (libFuzzer, clang, ASan+UBSan+LeakSanitizer) runs
# for a bounded time on its seed corpus in fuzz/corpus/<target>; any crash,
# leak, timeout, memory blow-up or failed property fails the run. New inputs go
# to build/fuzz/work, findings to build/fuzz/artifacts; fuzz/corpus is only
# read. KORVANE_FUZZ_SECONDS sets the time per target (docs/testing.md: Fuzzing).
FUZZ_PKGS=(clang libclang-rt-14-dev)

phase_fuzz() {
  local started=$SECONDS build=build/fuzz seconds=${KORVANE_FUZZ_SECONDS:-20}
  install_missing $(phase_packages fuzz)
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF
  cmake --build "$build" -j"$jobs" --target fuzzers
  local out="$here/$build" targets=() t running=0 passed=0 failed=0 runs status pids=()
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
    pids+=($!)
    running=$((running + 1))
    # only its own targets: test's background builds are no business of this phase
    if [ "$running" -ge "$jobs" ]; then
      wait -n "${pids[@]}" || true
      running=$((running - 1))
    fi
  done
  wait "${pids[@]}" || true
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

# ---------------------------------------------------------------- unit tests
# The whole ctest suite of the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, on a private X server, so that the game and its
# dialogs have a display. One test while working:
#   ctest --test-dir build/asan -R <name regex> --output-on-failure
# or ./build.sh unit -R <name regex> (further arguments go to ctest; -L lib,
# gfx, game, shell or display runs one part: docs/testing.md)
# The whole ctest in build/plain-NAME, built without sanitizers with the
# compilers CC and CXX and the build type TYPE; "debian" adds Debian's
# compiler flags (dpkg-buildflags), as a packager builds. The C library's
# allocator then rounds blocks up as ASan's does not, and the optimiser
# works at its own level (docs/testing.md).
plain_build_test() { # name cc cxx type [debian]
  local build=build/plain-$1 step=$SECONDS
  (
    if [ "${5:-}" = debian ]; then
      eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
      export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
    fi
    cmake -S . -B "$build" -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" -DCMAKE_BUILD_TYPE="$4"
    cmake --build "$build" -j"$jobs"
  ) || return 1
  ALSOFT_DRIVERS=null bash tests/support/xvfb.sh \
    ctest --test-dir "$build" --output-on-failure --timeout "$(scaled 900)" -j"$jobs" || return 1
  echo "Plain build $1: $((SECONDS - step)) s"
}

# the sanitizer build of the unit tests, in build/asan
# (with the library's reference: a public name left undocumented fails the
# build here already, not only in the package phase)
unit_build() {
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_BENCH=ON \
    -DKORVANE_BUILD_DOCS=ON
  cmake --build build/asan -j"$jobs"
}

phase_unit() { # [ctest args]
  local started=$SECONDS rc=0
  install_missing $(phase_packages unit)
  unit_build
  ALSOFT_DRIVERS=null bash tests/support/xvfb.sh \
    ctest --test-dir build/asan --output-on-failure --timeout "$(scaled 900)" -j"$jobs" "$@" || rc=$?
  # the multi-threaded tests under ThreadSanitizer, which sees a race where
  # their assertions cannot: the library and those two programs alone, in
  # build/tsan, so that it takes seconds. (Without address randomisation
  # where the system allows it: with the kernel's widest randomisation
  # ThreadSanitizer cannot place its shadow memory.)
  local step=$SECONDS norandom=()
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_GAME=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build build/tsan -j"$jobs" --target test_threads test_log
  setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
  TSAN_OPTIONS=halt_on_error=1 "${norandom[@]}" build/tsan/tests/test_threads || rc=1
  TSAN_OPTIONS=halt_on_error=1 "${norandom[@]}" build/tsan/tests/test_log || rc=1
  echo "ThreadSanitizer: $((SECONDS - step)) s"
  # one build as users make it: optimised, no sanitizer (also where the
  # game's peak memory is measured, tests/shell/sh_game_tiles.sh)
  plain_build_test clang-release clang clang++ Release || rc=1
  # that every command installs what it runs: build.sh's own tooling, so not
  # among the tests of a build (a packager's ctest of the sources)
  bash tests/shell/phase_packages.sh "$here" || rc=1
  echo "Unit tests: $((SECONDS - started)) s"
  return "$rc"
}

# ---------------------------------------------------------------- benchmark
# The game's benchmark (bench/, docs/performance.md) built optimised in
# build/bench and run on the first CORES cores it may use (all unless given: taskset,
# and llvmpipe's threads to match), on one private X server; it ends with its
# table of plain against fast. Further arguments go to the benchmark, else
# five interleaved repetitions of each.
phase_bench() { # [CORES] [benchmark args]
  local cores=$jobs args
  if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    cores=$1
    shift
  fi
  if ! [[ $cores =~ ^[0-9]+$ ]] || [ "$cores" -lt 1 ] || [ "$cores" -gt "$jobs" ]; then
    echo "bench: CORES must be a number from 1 to $jobs, not '$cores'" >&2
    return 2
  fi
  args=("$@")
  [ ${#args[@]} -gt 0 ] || args=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true)
  install_missing $(phase_packages bench)
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF
  cmake --build build/bench -j"$jobs" --target quorvex_bench
  # the first CORES of the cores this process may use (not always from 0)
  local list=() range
  for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr , ' '); do
    list+=($(seq "${range%-*}" "${range#*-}"))
  done
  list=("${list[@]:0:cores}")
  echo "Benchmark on $cores of $jobs cores (${list[*]})"
  # a screen that holds the largest scaled window, 3840 x 2160
  ALSOFT_DRIVERS=null LP_NUM_THREADS=$cores bash tests/support/xvfb.sh -screen 0 3840x2160x24 -- \
    taskset -c "$(IFS=,; echo "${list[*]}")" build/bench/bench/quorvex_bench "${args[@]}"
}

# ---------------------------------------------------------------- soak
# The timing-sensitive tests N times in a row on CORES cores, beside a
# one-core CPU hog with --hog (scripts/soak.sh: the display, shell, wine and
# browser tests; pass rates and slowest runs). The builds are made first on
# every core, their bounds scaled for CORES (unless
# QUORVEX_TEST_TIMEOUT_SCALE is given).
phase_soak() { # [--hog] [CORES] [N]
  local hog=() cores=2 rounds=10 windows_root web_zip
  if [ "${1:-}" = --hog ]; then
    hog=(--hog)
    shift
  fi
  [ $# -eq 0 ] || { cores=$1; shift; }
  [ $# -eq 0 ] || { rounds=$1; shift; }
  if [ $# -gt 0 ] || ! [[ $cores =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: ./build.sh soak [--hog] [CORES] [N]" >&2
    return 2
  fi
  install_missing $(phase_packages soak)
  if [ -z "$timeout_scale_given" ]; then
    QUORVEX_TEST_TIMEOUT_SCALE=$(QUORVEX_TEST_TIMEOUT_SCALE='' timeout_scale "$cores")
  fi
  unit_build
  windows_prefix
  windows_build "$windows_root" build/win
  web_build
  browser_test_deps
  bash scripts/soak.sh "${hog[@]}" "$cores" "$rounds"
}

# Every build type a user or packager may choose, with both compilers.
phase_buildtypes() {
  local started=$SECONDS rc=0 cc
  install_missing $(phase_packages buildtypes)
  for cc in gcc:g++ clang:clang++; do
    plain_build_test "${cc%%:*}-debug" "${cc%%:*}" "${cc##*:}" Debug || rc=1
    plain_build_test "${cc%%:*}-release" "${cc%%:*}" "${cc##*:}" Release || rc=1
    plain_build_test "${cc%%:*}-relwithdebinfo" "${cc%%:*}" "${cc##*:}" RelWithDebInfo || rc=1
    plain_build_test "${cc%%:*}-none-debian" "${cc%%:*}" "${cc##*:}" None debian || rc=1
  done
  echo "Build types: $((SECONDS - started)) s"
  return "$rc"
}

# ---------------------------------------------------------------- releases
# Every artefact of a release of the last commit, in dist/ (scripts/release.sh),
# and the test that a second build elsewhere, later, under another umask, time
# zone and locale gives the same bytes (tests/shell/repro_check.sh).
# (the compilers: the test builds each dependency prefix a second time)
REPRO_PKGS=(faketime diffoscope-minimal git g++-mingw-w64-x86-64 emscripten nodejs cmake make)
# and for the release itself (the sources' tarball, the zips), beside the
# packages of the package, windows and web phases
# (abigail-tools: the library's ABI report in the notes)
RELEASE_PKGS=(git gzip zip g++-mingw-w64-x86-64 abigail-tools)

phase_release() {
  local started=$SECONDS
  install_missing $(phase_packages release)
  bash scripts/release.sh dist
  echo "Release: $((SECONDS - started)) s"
}

# The test's second build of each dependency prefix not checked before (the
# web prefix's takes minutes): `test` starts it first, beside the other
# phases (its output in build/repro-prefixes.log).
repro_background() {
  install_missing "${REPRO_PKGS[@]}"
  mkdir -p build
  repro_log=$here/build/repro-prefixes.log
  echo "Reproducibility: the second build of the dependency prefixes in the background (log: $repro_log)"
  background_start "$repro_log" bash tests/shell/repro_check.sh --second-prefixes "$here"
}

phase_repro() {
  local started=$SECONDS
  install_missing $(phase_packages repro)
  if [ -n "${repro_log:-}" ]; then
    background_wait "$repro_log" "Reproducibility: the second build of the dependency prefixes"
    repro_log=
  fi
  bash tests/shell/repro_check.sh "$here"
  # the release's own tarball, unpacked elsewhere, makes the release again
  bash tests/shell/release_tarball_check.sh "$here"
  echo "Reproducibility test: $((SECONDS - started)) s"
}

# ---------------------------------------------------------------- packages
# What a command installs before it starts (its packages in the table below),
# so that it runs alone on a fresh machine (tests/shell/phase_packages.sh
# checks that these cover every program its steps run).
phase_packages() { # command
  if [ -z "${COMMAND_PACKAGES[$1]:-}" ]; then
    echo "phase_packages: no command $1" >&2
    return 2
  fi
  eval "echo ${COMMAND_PACKAGES[$1]}"
}

# Debian's npm, unless an npm is there: a nodejs of its own (NodeSource's)
# brings npm along, and Debian's would conflict with it.
web_npm_package() {
  command -v npm >/dev/null || echo npm
}

# ---------------------------------------------------------------- commands
# The phases that `test` runs, in this order.
PHASES=(unit package windows web fuzz repro)

phase_test() {
  web_deps_background
  repro_background
  # a failed phase ends the run; a build started beside it finishes its cache entry
  trap 'for log in ${web_deps_log:-} ${repro_log:-}; do
    [ -f "$log.status" ] || echo "A dependency build started by test goes on in the background ($log)"
  done' EXIT
  for phase in "${PHASES[@]}"; do
    echo "==== $phase"
    "phase_$phase"
  done
}

phase_play() { # [game options]
  install_missing $(phase_packages play)
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF
  cmake --build build/release -j"$jobs" --target Quorvex
  cd game
  exec ../build/release/Quorvex "$@"
}

# Every command, declared once, in the order help lists them:
#   command_add NAME ARGS PACKAGES STEPS HELP-LINE...
# ARGS: its arguments as help shows them. PACKAGES: the Debian packages it
# installs before it starts, as words that are expanded when asked
# (./build.sh packages NAME). STEPS: the function that runs it, given the
# command's further arguments, then the scripts that run on its behalf that
# build.sh's functions do not start themselves (ctest's tests, what scripts
# source or start): tests/shell/phase_packages.sh reads them, the functions
# they call and the scripts those start, and checks that the packages cover
# every program there. A second row of a name (web --serve) adds only help's
# lines.
declare -gA COMMAND_PACKAGES=() COMMAND_STEPS=()
COMMANDS=()
COMMAND_HELP=()
command_add() { # name args packages steps help-line...
  local name=$1 args=$2 packages=$3 steps=$4 line
  shift 4
  if [ -n "$steps" ]; then
    COMMANDS+=("$name")
    COMMAND_STEPS[$name]=$steps
    [ -z "$packages" ] || COMMAND_PACKAGES[$name]=${packages//$'\n'/ }
  fi
  COMMAND_HELP+=("$(printf '  %-20s %s' "$name${args:+ $args}" "$1")")
  shift
  for line in "$@"; do COMMAND_HELP+=("$(printf '%23s%s' '' "$line")"); done
}

command_add play '[game options]' '${BUILD_PKGS[*]}' phase_play \
  'build (optimised) and start the game from game/'
command_add test '' '' phase_test \
  'every phase below but release, bench and buildtypes, in this order; stops' \
  'at the first failure (the dependency prefixes that web and repro need are' \
  'built in the background from the start: build/web-deps.log,' \
  'build/repro-prefixes.log)'
# (git: the test of the sources' date makes repositories; abigail-tools: the
# test of the library's ABI report; doxygen: the library's reference)
command_add unit '[ctest args]' '${BUILD_PKGS[*]} ${TEST_PKGS[*]} clang git abigail-tools doxygen' \
  'phase_unit tests/shell/sh_*.sh tests/support/*.sh scripts/korvane-abi.sh' \
  'ASan+UBSan build in build/asan and its ctest, on a private X server, the' \
  'multi-threaded tests under ThreadSanitizer (build/tsan), then' \
  'the same ctest of a plain clang Release build in build/plain-clang-release' \
  '(-R REGEX: some tests; -L lib|gfx|game|shell|display: one part), and the' \
  'check that every command installs the packages of what it runs'
# (debootstrap: the library's packages tested in a fresh root)
command_add package '' '${BUILD_PKGS[*]} ${PACKAGE_PKGS[*]} lintian debootstrap ${TEST_PKGS[*]}' \
  'phase_package tests/shell/sh_game_install.sh tests/shell/sh_game_xvfb.sh tests/support/*.sh
    tests/shell/korvane_debs_chroot.sh' \
  'the Debian package build/package/quorvex_<version>_amd64.deb, checked' \
  'with lintian and played from the unpacked package; the library'"'"'s packages' \
  'beside it (libkorvane0, libkorvane-dev, ...), lintian clean, and a program' \
  'built against them in a fresh debootstrap root (needs root, the archive)'
command_add windows '[ctest args]' '${WINDOWS_PKGS[*]} ${WINE_PKGS[*]} ${TEST_PKGS[*]}' \
  'phase_windows scripts/deps-common.sh scripts/wine-run.sh scripts/reproducible-zip.sh
    tests/shell/sh_game_cmdline.sh tests/shell/sh_game_xvfb.sh tests/shell/zip_licences.sh
    tests/support/*.sh' \
  'Allegro and FreeType for mingw-w64, the Windows build in build/win with' \
  'its zip, and its ctest under wine'
command_add web '[ctest args]' '${WEB_PKGS[*]} $(web_npm_package)' \
  'phase_web scripts/deps-common.sh scripts/reproducible-zip.sh tests/shell/zip_licences.sh
    tests/support/checks.sh tests/web/browser_tests.sh tests/support/timeouts.sh' \
  'Allegro and its dependencies for WebAssembly, the browser build in' \
  'build/web with its zip build/web/Quorvex-<version>-web.zip, the library'"'"'s' \
  'ctest under node (the arguments go there) and the game in headless' \
  'Chromium (keys and mouse, touch, gamepad)'
command_add web --serve '' '' \
  'the same build without the tests, the zip unpacked and served on' \
  '127.0.0.1 (port QUORVEX_WEB_PORT, else 8080) until stopped'
command_add fuzz '' '${BUILD_PKGS[*]} ${FUZZ_PKGS[*]}' phase_fuzz \
  'every fuzz target of fuzz/ for KORVANE_FUZZ_SECONDS (20) each'
command_add repro '' '${REPRO_PKGS[*]} git $(phase_packages release)' \
  phase_repro \
  'the release built twice, the second time in another folder, two days' \
  'later, under another umask, time zone and locale: the same bytes'
command_add release '' '${RELEASE_PKGS[*]} ${BUILD_PKGS[*]} ${PACKAGE_PKGS[*]} ${WINDOWS_PKGS[*]}
  ${WEB_PKGS[*]} $(web_npm_package)' \
  'phase_release scripts/deps-common.sh scripts/reproducible-zip.sh scripts/korvane-abi.sh' \
  'every artefact of a release of the last commit in dist/ (not a test)'
command_add bench '[CORES] [args]' '${BUILD_PKGS[*]} ${TEST_PKGS[*]} util-linux' \
  phase_bench \
  'the benchmark built in build/bench and run on CORES cores (all unless' \
  'given) on a private X server, ending with its table (not a test)'
command_add soak '[--hog] [CORES] [N]' '${BUILD_PKGS[*]} ${TEST_PKGS[*]} ${WINDOWS_PKGS[*]} ${WINE_PKGS[*]}
  ${WEB_PKGS[*]} $(web_npm_package) doxygen stress-ng util-linux' \
  'phase_soak scripts/soak.sh scripts/deps-common.sh scripts/wine-run.sh scripts/reproducible-zip.sh
    tests/shell/sh_*.sh tests/shell/zip_licences.sh tests/support/*.sh tests/web/browser_tests.sh' \
  'the display, shell, wine and browser tests N times (10) on CORES cores (2),' \
  'beside a one-core CPU hog with --hog: pass rates and slowest runs (not a test)'
command_add packages COMMAND '' '' \
  'the Debian packages COMMAND installs, one a line'
command_add buildtypes '' '${BUILD_PKGS[*]} ${TEST_PKGS[*]} ${PACKAGE_PKGS[*]} clang git abigail-tools' \
  'phase_buildtypes tests/shell/sh_*.sh tests/support/*.sh scripts/korvane-abi.sh' \
  'the whole ctest without sanitizers in each build type (Debug, Release,' \
  'RelWithDebInfo, None with Debian'"'"'s flags), with g++ and with clang (not in test)'
command_add help '' '' '' \
  'this text'

usage() {
  echo "usage: ./build.sh COMMAND"
  printf '%s\n' "${COMMAND_HELP[@]}"
  cat <<'USAGE'
Each phase installs the Debian packages it needs (through sudo when not root).
The dependency prefixes are built once per machine, in QUORVEX_CACHE_DIR (else
${XDG_CACHE_HOME:-~/.cache}/quorvex), from the archives in QUORVEX_DEPS_DIR (else ../shared/deps).
USAGE
}

# Sourced (by scripts/release.sh, for the build steps above): no command.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  return 0
fi

case "${1:-}" in
packages)
  [ $# -eq 2 ] || { echo "usage: ./build.sh packages COMMAND" >&2; exit 2; }
  phase_packages "$2" | xargs -n 1 | awk 'NF && !seen[$0]++'
  ;;
help | -h | --help)
  usage
  ;;
*)
  if [ -z "${1:-}" ] || [ -z "${COMMAND_STEPS[$1]:-}" ]; then
    usage >&2
    exit 2
  fi
  command=$1
  shift
  ${COMMAND_STEPS[$command]%%[[:space:]]*} "$@"
  ;;
esac
