#!/usr/bin/env bash
# The library's Debian packages, for developers, beside the game's:
#   libkorvane0          the shared core library (libkorvane.so.<major>)
#   libkorvane-gfx0      the shared gfx library (libkorvane-gfx.so.<major>)
#   libkorvane-dev       the core's headers, static library, .so link,
#                        korvane.pc, the CMake package and the reference
#   libkorvane-gfx-dev   the gfx library's headers, static library, .so
#                        link, korvane-gfx.pc and CMake targets (with
#                        Allegro's development packages: its headers
#                        include Allegro's)
# from two builds made with Debian's flags (build.sh's package_build): the
# shared one (BUILD_SHARED_LIBS, the reference, the CMake package that names
# the shared libraries) and the static one of the game's package. The
# unstripped shared libraries stay in <shared build>/abi-libs, with their
# headers in abi-libs/include, for the ABI check (scripts/korvane-abi.sh). The packages' bytes depend only on the
# sources and SOURCE_DATE_EPOCH.
# Usage: korvane-debs.sh <shared build> <static build> <output folder>
set -euo pipefail
usage="usage: scripts/korvane-debs.sh SHARED_BUILD STATIC_BUILD OUT_DIR"
case ${1:-} in -h | --help) echo "$usage"; exit 0 ;; esac
[ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
shared=$(cd "${1:?shared build}" && pwd)
static=$(cd "${2:?static build}" && pwd)
out=$(mkdir -p "${3:?output folder}" && cd "$3" && pwd)
: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must be set}"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$shared/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
major=${version%%.*}
libdir=usr/$(cache CMAKE_INSTALL_LIBDIR)
maintainer=$(cache QUORVEX_MAINTAINER)
arch=$(dpkg --print-architecture)
[ -n "$version" ] && [ -n "$maintainer" ] || { echo "korvane-debs: $shared is not a configured build" >&2; exit 1; }
[ "$(cache CMAKE_INSTALL_PREFIX)" = /usr ] || { echo "korvane-debs: $shared is not built for /usr" >&2; exit 1; }
[ -f "$shared/korvane-gfx.pc" ] || { echo "korvane-debs: $shared has no gfx library" >&2; exit 1; }
[ -f "$shared/doc/html/index.html" ] || { echo "korvane-debs: no reference in $shared/doc (KORVANE_BUILD_DOCS)" >&2; exit 1; }

work=$shared/debs
rm -rf "$work"
mkdir -p "$work"
# each install component of each build in a tree of its own
for comp in korvane korvane-gfx korvane-doc; do
  DESTDIR="$work/shared-$comp" cmake --install "$shared" --component "$comp" >/dev/null
done
for comp in korvane korvane-gfx; do
  DESTDIR="$work/static-$comp" cmake --install "$static" --component "$comp" >/dev/null
done

# the unstripped shared libraries, for abidw
rm -rf "$shared/abi-libs"
mkdir -p "$shared/abi-libs"
cp "$work/shared-korvane/$libdir/libkorvane.so.$version" "$work/shared-korvane-gfx/$libdir/libkorvane-gfx.so.$version" \
  "$shared/abi-libs/"
# and the headers of both, whose types are the public ones
mkdir -p "$shared/abi-libs/include"
cp -r "$work/shared-korvane/usr/include/korvane" "$work/shared-korvane-gfx/usr/include/korvane" "$shared/abi-libs/include/"

# stage PACKAGE FROM PATH...: PATHs (relative to the tree FROM, files,
# links or folders) into the package's tree
stage() {
  local pkg=$1 from=$2 p
  shift 2
  for p in "$@"; do
    mkdir -p "$work/$pkg/$(dirname "$p")"
    cp -a "$from/$p" "$work/$pkg/$p"
  done
}
core=$work/shared-korvane gfx=$work/shared-korvane-gfx
stage libkorvane0 "$core" "$libdir/libkorvane.so.$major" "$libdir/libkorvane.so.$version"
stage libkorvane-gfx0 "$gfx" "$libdir/libkorvane-gfx.so.$major" "$libdir/libkorvane-gfx.so.$version"
stage libkorvane-dev "$core" usr/include "$libdir/libkorvane.so" "$libdir/pkgconfig" "$libdir/cmake"
stage libkorvane-dev "$work/static-korvane" "$libdir/libkorvane.a"
stage libkorvane-gfx-dev "$gfx" usr/include "$libdir/libkorvane-gfx.so" "$libdir/pkgconfig" "$libdir/cmake"
stage libkorvane-gfx-dev "$work/static-korvane-gfx" "$libdir/libkorvane-gfx.a"
# the reference, where a -dev package keeps its documentation; Doxygen's
# copy of jQuery becomes Debian's (libjs-jquery)
mkdir -p "$work/libkorvane-dev/usr/share/doc/libkorvane-dev"
cp -a "$work/shared-korvane-doc/usr/share/doc/korvane/html" "$work/libkorvane-dev/usr/share/doc/libkorvane-dev/html"
ln -sf ../../../javascript/jquery/jquery.js "$work/libkorvane-dev/usr/share/doc/libkorvane-dev/html/jquery.js"
# registered with doc-base, so that documentation browsers find it
mkdir -p "$work/libkorvane-dev/usr/share/doc-base"
cat >"$work/libkorvane-dev/usr/share/doc-base/libkorvane-dev.korvane-reference" <<EOF
Document: korvane-reference
Title: korvane reference
Author: $(sed -n "s/^Copyright: [0-9, -]*//p" "$shared/debian-lib/copyright" | head -n 1)
Abstract: The reference of the korvane library: every function, macro,
 type and field of its headers, and a guide for programs that use it.
Section: Programming/C

Format: HTML
Index: /usr/share/doc/libkorvane-dev/html/index.html
Files: /usr/share/doc/libkorvane-dev/html/*.html
EOF

# stripped as Debian's helpers strip: the shared libraries to what linking
# needs, the static ones of their debug information, deterministically
find "$work"/lib*/ -name '*.so.*' -type f -exec strip --remove-section=.comment --remove-section=.note \
  --strip-unneeded {} +
find "$work"/lib*/ -name '*.a' -type f -exec strip --remove-section=.comment --remove-section=.note \
  --strip-debug --enable-deterministic-archives {} +

# the shlibs and symbols files of a runtime package, and its ldconfig trigger
runtime_control() { # package soname-base
  local pkg=$1 base=$2 dir=$work/$1/DEBIAN
  mkdir -p "$dir"
  echo "$base $major $pkg (>= $version)" >"$dir/shlibs"
  {
    echo "$base.so.$major $pkg #MINVER#"
    echo "* Build-Depends-Package: ${pkg%$major}-dev"
    nm -D --defined-only "$work/$pkg/$libdir/$base.so.$version" | awk '$2 ~ /^[TDBRV]$/ { print $3 }' |
      LC_ALL=C sort | sed "s/.*/ &@Base $version/"
  } >"$dir/symbols"
  echo "activate-noawait ldconfig" >"$dir/triggers"
}
runtime_control libkorvane0 libkorvane
runtime_control libkorvane-gfx0 libkorvane-gfx

# dependencies of the shared libraries from their own needs; the gfx
# library's need of the core is answered by the core's shlibs line
shlibdeps() { # package
  local tmp=$work/shlibdeps
  rm -rf "$tmp"
  mkdir -p "$tmp/debian"
  : >"$tmp/debian/control"
  cat "$work/libkorvane0/DEBIAN/shlibs" >"$tmp/debian/shlibs.local"
  (cd "$tmp" && dpkg-shlibdeps -O -l"$work/libkorvane0/$libdir" "$work/$1/$libdir/"*.so.*.*.* 2>/dev/null) |
    sed -n 's/^shlibs:Depends=//p'
}

summary_core="general-purpose C library: logging, strings, lists, text"
summary_gfx="particles, sprite animation and batched drawing on Allegro 5"
about_core=" korvane gives C and C++ programs levelled logging, growable byte
 strings, text conversion and tokenising, a directory scan with wildcards,
 a generic doubly linked list, point physics, timers and image file sizes,
 all with C linkage. The core library needs only the C and C++ runtimes and
 threads."
about_gfx=" korvane-gfx, on top of the korvane core library, gives programs
 that draw with Allegro 5 particle systems, sprite strip animation and a
 batch that draws many primitives in one call."

# control PACKAGE SECTION DEPENDS SUMMARY DESCRIPTION
control() {
  local pkg=$1 section=$2 depends=$3 summary=$4 about=$5 size
  mkdir -p "$work/$pkg/DEBIAN" "$work/$pkg/usr/share/doc/$pkg"
  cp "$shared/debian-lib/copyright" "$work/$pkg/usr/share/doc/$pkg/copyright"
  gzip -9n <"$shared/debian-lib/changelog" >"$work/$pkg/usr/share/doc/$pkg/changelog.gz"
  # (as dpkg-gencontrol counts: each file's KiB rounded up, one for each
  # link; never the file system's blocks, which differ between machines)
  size=$(cd "$work/$pkg" && find usr \( -type f -printf '%s\n' \) -o \( -type l -printf '1024\n' \) |
    awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
  {
    echo "Package: $pkg"
    echo "Source: korvane"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Multi-Arch: same"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $size"
    echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Description: $summary"
    echo "$about"
  } >"$work/$pkg/DEBIAN/control"
}
control libkorvane0 libs "$(shlibdeps libkorvane0)" "$summary_core" "$about_core
 .
 This package holds the shared library."
control libkorvane-gfx0 libs "$(shlibdeps libkorvane-gfx0)" "$summary_gfx" "$about_gfx
 .
 This package holds the shared library."
control libkorvane-dev libdevel "libkorvane0 (= $version), libjs-jquery" "$summary_core (development files)" \
  "$about_core
 .
 This package holds the headers, the static library, the pkg-config file,
 the CMake package (korvane::korvane) and the HTML reference."
control libkorvane-gfx-dev libdevel "libkorvane-gfx0 (= $version), libkorvane-dev (= $version), liballegro5-dev, liballegro-image5-dev" \
  "$summary_gfx (development files)" "$about_gfx
 .
 This package holds the headers, the static library, the pkg-config file
 and the CMake targets (korvane::gfx)."

# modes and dates that no umask or clock of the build machine decides
for pkg in libkorvane0 libkorvane-gfx0 libkorvane-dev libkorvane-gfx-dev; do
  find "$work/$pkg" -type d -exec chmod 0755 {} +
  find "$work/$pkg" -type f -exec chmod 0644 {} +
  (cd "$work/$pkg" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  chmod 0644 "$work/$pkg/DEBIAN/md5sums"
  find "$work/$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  deb="$out/${pkg}_${version}_$arch.deb"
  dpkg-deb --root-owner-group -Zxz --build "$work/$pkg" "$deb" >/dev/null
  echo "korvane-debs: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
done
