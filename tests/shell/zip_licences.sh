#!/usr/bin/env bash
# The LICENSES/ folder of a players' zip (the Windows and the web one): the
# game's and korvane's MIT licence as Quorvex-LICENSE.txt, the very text of
# the sources' LICENSE (the web page links to it by that name), and at least
# one licence text of each library the program contains.
# Usage: zip_licences.sh <source dir> <zip> <library>...
set -u
src=${1:?source dir}
zip=${2:?zip}
shift 2
. "$src/tests/support/checks.sh"

[ -f "$zip" ] || { echo "FAIL: no $zip"; exit 1; }
(cd "$tmp" && cmake -E tar xf "$zip") || { echo "FAIL: cannot unpack $zip"; exit 1; }
# the web zip holds its files at the top, the Windows zip in one folder
licences=$(find "$tmp" -type d -name LICENSES | head -n 1)
[ -n "$licences" ] || { echo "FAIL: no LICENSES/ in $zip"; exit 1; }
cmp -s "$src/LICENSE" "$licences/Quorvex-LICENSE.txt" ||
    fail "LICENSES/Quorvex-LICENSE.txt is missing or not the sources' LICENSE"
for lib in "$@"; do
    ls "$licences/$lib"-* >/dev/null 2>&1 || fail "no licence of $lib in LICENSES/"
done
finish "$(basename "$zip"): $(ls "$licences" | wc -l) licence texts, Quorvex's among them"
