#!/usr/bin/env bash
# The library's core packages (libkorvane0, libkorvane-dev) installed with
# apt in a fresh Debian 12 root that holds nothing but a minimal system, a
# compiler, make, cmake and pkg-config (debootstrap, from Debian's archive):
# no Allegro, no package of this machine. There tests/consumer is built
# through the CMake package and through pkg-config, statically and against
# the shared library, and run. Needs root (debootstrap, chroot) and the
# archive; the root is made in <package build>/chroot and removed after.
# Usage: korvane_debs_chroot.sh <source dir> <package build dir>
set -euo pipefail
src=${1:?source dir}
build=$(cd "${2:?package build dir}" && pwd)
mirror=${QUORVEX_DEBIAN_MIRROR:-http://deb.debian.org/debian}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
root=$build/chroot
step=$SECONDS

cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf "$root"
}
trap cleanup EXIT
cleanup

debootstrap --variant=minbase --include=gcc,g++,libc6-dev,make,cmake,pkg-config \
  bookworm "$root" "$mirror" >"$build/chroot-debootstrap.log" 2>&1 ||
  { tail -n 30 "$build/chroot-debootstrap.log"; echo "FAIL: debootstrap (log: $build/chroot-debootstrap.log)"; exit 1; }
echo "the root: $((SECONDS - step)) s (debootstrap from $mirror)"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LC_ALL=C.UTF-8 "$@"; }

mkdir -p "$root/tmp/debs" "$root/tmp/consumer"
cp "$build/libkorvane0_${version}_$arch.deb" "$build/libkorvane-dev_${version}_$arch.deb" "$root/tmp/debs/"
cp -r "$src/tests/consumer/." "$root/tmp/consumer/"
step=$SECONDS
in_root apt-get update -q >"$build/chroot-apt.log" 2>&1 &&
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    /tmp/debs/libkorvane0_${version}_$arch.deb /tmp/debs/libkorvane-dev_${version}_$arch.deb \
    >>"$build/chroot-apt.log" 2>&1 ||
  { tail -n 30 "$build/chroot-apt.log"; echo "FAIL: apt-get install of the packages in the root"; exit 1; }
echo "the packages installed by apt: $((SECONDS - step)) s"
if in_root dpkg-query -W -f '${Package}\n' | grep -i allegro; then
  echo "FAIL: the root holds Allegro"
  exit 1
fi

# the consumer through CMake (the CMake package names the shared library),
# and its C program through pkg-config, shared and static
in_root sh -euxc '
  cd /tmp/consumer
  cmake -S . -B build >/dev/null
  cmake --build build >/dev/null
  [ ! -e build/consumer_gfx ]
  build/consumer 2>&1 | grep "consumer 42"
  build/consumer_c 2>&1 | grep "c consumer 7"
  ldd build/consumer_c | grep "libkorvane.so.0 => /"
  cc -Wall -Wextra -Werror -o pc_shared main.c $(pkg-config --cflags --libs korvane)
  ./pc_shared 2>&1 | grep "c consumer 7"
  # the static library, with what Libs.private names for it
  libs=$(pkg-config --static --libs korvane | sed "s/-lkorvane //")
  cc -Wall -Wextra -Werror -o pc_static main.c $(pkg-config --cflags korvane) \
    "$(pkg-config --variable=libdir korvane)/libkorvane.a" $libs
  ./pc_static 2>&1 | grep "c consumer 7"
  ! ldd pc_static 2>/dev/null | grep -q libkorvane
  echo "the consumer built through the CMake package and through pkg-config (shared and static) and ran"
' || { echo "FAIL: the consumer in the root (the last command above)"; exit 1; }
echo "korvane's core packages in a root without Allegro: $(in_root dpkg-query -W -f '${Package} ${Version}\n' 'libkorvane*' | tr '\n' ' ')"
