#!/usr/bin/env bash
# A release's source tarball makes the release again on its own: unpacked
# in a folder outside any git checkout, `./build.sh repro` there builds the
# release twice from the tarball's files and finds the two the same; its
# release holds every artefact but the tarball itself (the input), and its
# package and zips are those of the checkout's release, byte for byte.
# Usage: release_tarball_check.sh <checkout>
# (after ./build.sh release or repro in the checkout, whose dist/ holds the
# tarball; a release made in an unpacked tarball has none, and is skipped)
set -u
src=$(cd "${1:?checkout}" && pwd)
. "$src/tests/support/checks.sh"

tarball=$(ls "$src"/dist/quorvex-*.tar.gz 2>/dev/null | head -n 1)
if [ -z "$tarball" ]; then
    echo "skipped: no source tarball in $src/dist (a release made in an unpacked tarball has none)"
    exit 0
fi
name=$(basename "$tarball" .tar.gz)
version=${name#quorvex-}
root=$src deps_tool=release_tarball_check.sh
. "$src/scripts/deps-common.sh"
deps_find_archives
deps=$(cd "$deps" && pwd)

mkdir -p "$tmp/unpacked"
tar -xzf "$tarball" -C "$tmp/unpacked" || { echo "FAIL: cannot unpack $tarball"; exit 1; }
dir=$tmp/unpacked/$name
[ -x "$dir/build.sh" ] || { echo "FAIL: the tarball has no build.sh at $name/"; exit 1; }
git -C "$dir" rev-parse --git-dir >/dev/null 2>&1 && fail "$dir is inside a git checkout: not a tarball's own test"

started=$SECONDS
echo "== ./build.sh repro in the unpacked $name.tar.gz ($dir)"
(cd "$dir" && QUORVEX_DEPS_DIR=$deps exec ./build.sh repro) >"$tmp/repro.log" 2>&1 ||
    { tail -n 40 "$tmp/repro.log"; echo "FAIL: ./build.sh repro in the unpacked tarball"; exit 1; }
grep -q '^Reproducible: ' "$tmp/repro.log" || fail "the tarball's repro did not say it was reproducible"

# every file of the checkout's release but the tarball, the same bytes for
# what was built (the notes and sums differ by the tarball's row)
want=$(cd "$src/dist" && LC_ALL=C ls | grep -vxF "$name.tar.gz")
got=$(cd "$dir/dist" && LC_ALL=C ls)
[ "$got" = "$want" ] || fail "the tarball's release holds $(echo $got), not $(echo $want)"
for f in $want; do
    case $f in RELEASE-NOTES.md | SHA256SUMS) continue ;; esac
    cmp -s "$src/dist/$f" "$dir/dist/$f" || fail "$f built from the tarball differs from the checkout's"
done
(cd "$dir/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS of the tarball's release does not match"
grep -qF "Built from its source tarball, $name.tar.gz" "$dir/dist/RELEASE-NOTES.md" ||
    fail "the tarball's release notes do not say what they were built from"

finish "The tarball's own release: repro passed in it, its package and zips those of the checkout ($((SECONDS - started)) s)"
