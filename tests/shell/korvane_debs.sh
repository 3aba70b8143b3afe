#!/usr/bin/env bash
# The library's Debian packages of a package build (./build.sh package,
# scripts/korvane-debs.sh): their names, fields and files, lintian with no
# tag at all (errors, warnings and information alike), no file in two
# packages, and the five packages (the game's too) installable together on
# this machine (apt's simulation).
# Usage: korvane_debs.sh <source dir> <package build dir>
set -u
src=${1:?source dir}
build=${2:?package build dir}
. "$src/tests/support/checks.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
pkgs=(libkorvane0 libkorvane-gfx0 libkorvane-dev libkorvane-gfx-dev)
debs=()
for pkg in "${pkgs[@]}"; do
    deb="$build/${pkg}_${version}_$arch.deb"
    [ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
    debs+=("$deb")
    [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "$pkg: Package $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$pkg: Version"
    echo "$pkg: $(stat -c %s "$deb") bytes, Depends: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | sort >"$tmp/$pkg.files"
done
game="$build/quorvex_${version}_$arch.deb"
[ -f "$game" ] || { echo "FAIL: no $game"; exit 1; }

# what each package holds
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
has() { grep -qx -- "$2" "$tmp/$1.files" || fail "$1 lacks $2"; }
lacks() { ! grep -q -- "$2" "$tmp/$1.files" || fail "$1 holds $(grep -- "$2" "$tmp/$1.files" | head -n 1)"; }
has libkorvane0 "/usr/lib/$multiarch/libkorvane.so.0"
has libkorvane0 "/usr/lib/$multiarch/libkorvane.so.$version"
lacks libkorvane0 "\.a$"
has libkorvane-gfx0 "/usr/lib/$multiarch/libkorvane-gfx.so.$version"
for f in include/korvane/k_common.h include/korvane/k_version.h "lib/$multiarch/libkorvane.a" \
    "lib/$multiarch/libkorvane.so" "lib/$multiarch/pkgconfig/korvane.pc" \
    "lib/$multiarch/cmake/korvane/korvaneConfig.cmake" share/doc/libkorvane-dev/html/index.html; do
    has libkorvane-dev "/usr/$f"
done
for h in k_anim.h k_batch.h k_particles.h; do
    lacks libkorvane-dev "/$h$"
    has libkorvane-gfx-dev "/usr/include/korvane/$h"
done
lacks libkorvane-dev "korvaneGfx"
has libkorvane-gfx-dev "/usr/lib/$multiarch/pkgconfig/korvane-gfx.pc"
has libkorvane-gfx-dev "/usr/lib/$multiarch/libkorvane-gfx.a"
grep -q allegro <<<"$(dpkg-deb -f "$build/libkorvane-dev_${version}_$arch.deb" Depends)" &&
    fail "libkorvane-dev depends on Allegro"
# no file in two packages (the game's too)
dpkg-deb -c "$game" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | sort >"$tmp/quorvex.files"
dups=$(cat "$tmp"/*.files | sort | uniq -d)
[ -z "$dups" ] || fail "in two packages: $dups"

# lintian: nothing to say, not even information
# (less its remark on running as root)
lintian --fail-on error,warning,info --display-info "${debs[@]}" 2>&1 |
    grep -v '^running with root privileges' >"$tmp/lintian"
[ "${PIPESTATUS[0]}" = 0 ] || fail "lintian"
echo "lintian on ${pkgs[*]}:"
sed 's/^/    /' "$tmp/lintian"
[ ! -s "$tmp/lintian" ] || fail "lintian has something to say"

# the game and the library's packages together, as apt would install them
if [ "$(id -u)" -eq 0 ]; then
    apt-get install --simulate --no-install-recommends "$game" "${debs[@]}" >"$tmp/apt" 2>&1 ||
        { cat "$tmp/apt"; fail "apt cannot install the five packages together"; }
    grep -c '^Inst ' "$tmp/apt" | sed 's/^/apt would install, with the dependencies missing here: /'
fi
finish "the library's Debian packages: fields, files, lintian and installable with the game"
