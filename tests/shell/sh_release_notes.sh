#!/usr/bin/env bash
# RELEASE-NOTES.md of a release (scripts/release.sh): every file of the
# release with its size, this version's changes apart from the earlier
# versions', and the commands that check and rebuild it; built in an
# unpacked tarball, the tarball not among them; a release folder that lacks
# one of its files gives no notes.
# Usage: sh_release_notes.sh <source dir> [<build dir>]
set -u
src=${1:?source dir}
. "$src/tests/support/checks.sh"
. "$src/scripts/release.sh"

commit=0123456789abcdef0123456789abcdef01234567
dist="$tmp/dist"
mkdir -p "$dist"
head -c 1000 /dev/zero >"$dist/quorvex-0.2.0.tar.gz"
head -c 2000 /dev/zero >"$dist/quorvex_0.2.0_amd64.deb"
head -c 3000 /dev/zero >"$dist/Quorvex-0.2.0-win64.zip"
head -c 4000 /dev/zero >"$dist/Quorvex-0.2.0-web.zip"
for lib in libkorvane0 libkorvane-gfx0 libkorvane-dev libkorvane-gfx-dev; do
    head -c 500 /dev/zero >"$dist/${lib}_0.2.0_amd64.deb"
done
cat >"$tmp/changelog" <<'CHANGES'
quorvex (0.2.0) unstable; urgency=medium

  * The exit column glows.
  * Monsters no longer pass through rock when the frame is late, which a
    long item shows.

 -- Someone <someone@example.org>  Mon, 01 Mar 2027 10:00:00 +0000

quorvex (0.1.0) unstable; urgency=medium

  * The first release.

 -- Someone <someone@example.org>  Mon, 21 Dec 2026 12:00:00 +0000
CHANGES

printf '## ABI\n\n- `libkorvane.so.0`: the ABI of 0.1.0, unchanged.\n\n' >"$tmp/abi.md"
release_notes_write "$dist" 0.2.0 "$commit" "$tmp/changelog" "$tmp/abi.md" || fail "release_notes_write failed"
notes="$dist/RELEASE-NOTES.md"
[ "$(head -n 1 "$notes")" = "# Quorvex 0.2.0" ] || fail "heading: $(head -n 1 "$notes")"
for row in '`quorvex-0.2.0.tar.gz` .* 1000 |' '`quorvex_0.2.0_amd64.deb` .* 2000 |' \
    '`Quorvex-0.2.0-win64.zip` .* 3000 |' '`Quorvex-0.2.0-web.zip` .* 4000 |' '`SHA256SUMS`' \
    '`libkorvane0_0.2.0_amd64.deb` .*shared library.* 500 |' '`libkorvane-dev_0.2.0_amd64.deb` .*developers.* 500 |' \
    '`libkorvane-gfx-dev_0.2.0_amd64.deb` .* 500 |'; do
    grep -q "^| $row" "$notes" || fail "no row $row"
done
# this version's items under its own heading, before the earlier versions
changes=$(sed -n '/^## Changes in 0.2.0 (Mon, 01 Mar 2027/,/^## /p' "$notes")
grep -qx -- '- The exit column glows.' <<<"$changes" || fail "this version's first item"
grep -qx -- '- Monsters no longer pass through rock when the frame is late, which a long item shows.' <<<"$changes" ||
    fail "this version's wrapped item"
grep -q 'The first release' <<<"$changes" && fail "an earlier version's item among this version's changes"
sed -n '/^## Earlier versions/,$p' "$notes" | grep -q '^### 0.1.0 (Mon, 21 Dec 2026' || fail "no earlier version"
# the ABI report after the changes, before the checks
[ "$(grep -n -e '^## ABI' -e '^## Earlier versions' -e '^## Checking' "$notes" | cut -d: -f2- | tr '\n' '|')" = \
    "## Earlier versions|## ABI|## Checking and rebuilding|" ] || fail "the ABI report's place"
grep -qxF -- '- `libkorvane.so.0`: the ABI of 0.1.0, unchanged.' "$notes" || fail "no ABI report"
for line in '    sha256sum -c SHA256SUMS' "    git checkout $commit && ./build.sh release"; do
    grep -qxF -- "$line" "$notes" || fail "no command: $line"
done

# built in an unpacked tarball: the tarball is the input, not among the files
rm "$dist/quorvex-0.2.0.tar.gz"
release_notes_write "$dist" 0.2.0 "$commit" "$tmp/changelog" "" from-tarball || fail "release_notes_write from a tarball failed"
grep -q '^| `quorvex-0.2.0.tar.gz`' "$notes" && fail "a row for the tarball that the release was built from"
grep -q '^| `Quorvex-0.2.0-web.zip` .* 4000 |' "$notes" || fail "no row for the web zip in the notes of a tarball's release"
grep -qF "Built from its source tarball, quorvex-0.2.0.tar.gz" "$notes" || fail "the notes do not name the tarball they come from"

rm "$dist/Quorvex-0.2.0-web.zip" "$notes"
release_notes_write "$dist" 0.2.0 "$commit" "$tmp/changelog" "" from-tarball 2>"$tmp/err" && fail "notes without the web zip"
grep -q "Quorvex-0.2.0-web.zip is missing" "$tmp/err" || fail "no word of the missing file: $(cat "$tmp/err")"
[ -z "$(ls "$dist" | grep RELEASE-NOTES)" ] || fail "notes left behind: $(ls "$dist")"
finish "release notes: files, changes, checks and the rebuild"
