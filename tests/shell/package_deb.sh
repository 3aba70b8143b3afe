#!/usr/bin/env bash
# The Debian package of a package build (./build.sh package): its name and
# fields, dependencies computed from the binary, lintian with no error; then
# the package unpacked (dpkg-deb -x, no system-wide install) gets the checks of
# an installed game (tests/shell/sh_game_install.sh: its file list, no path of the
# build machine in any file, binaries too, and the game started through its
# launcher from an unrelated folder under Xvfb). Run by ./build.sh test after the package is built.
# Usage: package_deb.sh <source dir> <package build dir>
set -u
src=${1:?source dir}
build=${2:?package build dir}
. "$src/tests/support/checks.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/quorvex_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no long description"
depends=$(field Depends)
echo "Depends: $depends"
for lib in libc6 liballegro5.2 liballegro-ttf5.2 liballegro-dialog5.2 liballegro-acodec5.2; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
echo "Installed-Size: $(field Installed-Size) KiB"

if command -v lintian >/dev/null; then
    lintian --fail-on error --display-info "$deb" >"$tmp/lintian" 2>&1 || fail "lintian: errors"
    echo "lintian:"
    sed 's/^/    /' "$tmp/lintian"
else
    fail "lintian is missing"
fi

# the unpacked package gets the checks of an installed game, binaries included
root="$tmp/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
grep -q '^License: bitstream-vera' "$root/usr/share/doc/quorvex/copyright" || fail "copyright lacks the font's licence"
bash "$src/tests/shell/sh_game_install.sh" "$src" "$build" "$root/usr" || fail "the unpacked package"

finish "Debian package: fields, files, lintian and the unpacked package passed"
