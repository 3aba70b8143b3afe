#!/usr/bin/env bash
# Installs what is missing (Debian/Ubuntu packages), builds, and then either
# starts the game or runs every test.
#   ./build.sh play [game options]   build (optimised) and start Quorvex from game/
#   ./build.sh test                  build with ASan+UBSan and run all tests
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"

BUILD_PKGS=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev
  liballegro5-dev liballegro-audio5-dev liballegro-acodec5-dev liballegro-dialog5-dev
  liballegro-image5-dev liballegro-ttf5-dev libgl1-mesa-dri)
TEST_PKGS=(xvfb xauth xdotool imagemagick x11-utils)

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
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON
  cmake --build build/asan -j"$jobs"
  export ALSOFT_DRIVERS=null
  # every test gets a private X server, so the game and its dialogs have a display
  (cd build/asan && xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --output-on-failure --timeout 900 -j"$jobs")
  ;;
*)
  echo "usage: $0 play [game options] | test" >&2
  exit 2
  ;;
esac
