#!/usr/bin/env bash
# Two releases of one commit give the same bytes. The first is built in the
# checkout (./build.sh release: dist/); the second in a clone of it in another
# folder (its path of another length), two days later (faketime), under umask
# 002, another time zone and another locale. Every artefact is compared byte
# for byte; a difference is shown with diffoscope. The Allegro prefix is built a second time too and
# compared file by file (its own folder, which its pkg-config and CMake files
# name, aside); once one build of a prefix stamp has passed, later runs reuse
# it (the mark .repro-checked in the prefix).
# Usage: repro_check.sh <checkout>
set -u
src=$(cd "${1:?checkout}" && pwd)
. "$src/tests/support/checks.sh"

for tool in faketime diffoscope git; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
locale=C.UTF-8
locale -a 2>/dev/null | grep -qix 'fr_FR.utf8' && locale=fr_FR.UTF-8

started=$SECONDS
echo "== first build, in $src"
(cd "$src" && ./build.sh release) >"$tmp/first.log" 2>&1 ||
    { tail -n 40 "$tmp/first.log"; echo "FAIL: the first release build"; exit 1; }
first_time=$((SECONDS - started))
# the commit built, as the tarball names it (the checkout may have moved on
# since), and its date
info=$(tar -xOzf "$src"/dist/quorvex-*.tar.gz --wildcards '*/RELEASE-INFO') || { echo "FAIL: no RELEASE-INFO in the tarball"; exit 1; }
commit=$(sed -n 's/^COMMIT=//p' <<<"$info")
[ "$(sed -n 's/^SOURCE_DATE_EPOCH=//p' <<<"$info")" = "$(git -C "$src" log -1 --format=%ct "$commit")" ] ||
    fail "RELEASE-INFO's SOURCE_DATE_EPOCH is not the time of commit $commit"
tar -xOzf "$src"/dist/quorvex-*.tar.gz --wildcards '*/DEPENDENCIES.sha256' | grep -q ' allegro-.*\.tar\.gz$' ||
    fail "DEPENDENCIES.sha256 of the tarball does not name the Allegro archive"
tar -xOzf "$src"/dist/quorvex-*.tar.gz --wildcards '*/LICENSE' | cmp -s - "$src/LICENSE" ||
    fail "the tarball lacks the sources' LICENSE"

# the dependency prefix is reused only once a second build of it has
# matched the first
first_prefix=${QUORVEX_ALLEGRO_PREFIX:-$src/build/allegro-mingw}
second_prefix=
if [ "$(cat "$first_prefix/.repro-checked" 2>/dev/null)" != "$(cat "$first_prefix/.build-stamp")" ]; then
    second_prefix="build/allegro-mingw"
fi

other="$tmp/elsewhere/quorvex-rebuilt-two-days-later"
mkdir -p "$(dirname "$other")"
git clone -q "$src" "$other" && git -C "$other" checkout -q --detach "$commit" ||
    { echo "FAIL: git clone"; exit 1; }
# the clone takes the dependency archives from where the checkout does
deps=$(root=$src && deps_tool=repro_check.sh && . "$src/cmake/deps-common.sh" && deps_find_archives && echo "$deps")
echo "== second build, in $other: faketime +2 days, umask 002, TZ=Pacific/Auckland, LC_ALL=$locale"
step=$SECONDS
(
    cd "$other"
    umask 002
    export TZ=Pacific/Auckland LC_ALL=$locale
    unset SOURCE_DATE_EPOCH
    export QUORVEX_DEPS_DIR=$deps
    if [ -n "$second_prefix" ]; then
        export QUORVEX_ALLEGRO_PREFIX="$other/$second_prefix"
    else
        export QUORVEX_ALLEGRO_PREFIX="$first_prefix"
    fi
    exec faketime '+2 days' ./build.sh release
) >"$tmp/second.log" 2>&1 || { tail -n 40 "$tmp/second.log"; echo "FAIL: the second release build"; exit 1; }
second_time=$((SECONDS - step))
echo "first build $first_time s, second build $second_time s"

compare() { # first second label
    if cmp -s "$1" "$2"; then
        echo "same: $3 ($(stat -c %s "$1") bytes)"
    else
        fail "$3 differs between the two builds; diffoscope:"
        diffoscope --text - "$1" "$2" | head -n 300
    fi
}

first_files=$(cd "$src/dist" && LC_ALL=C ls)
second_files=$(cd "$other/dist" && LC_ALL=C ls)
[ "$first_files" = "$second_files" ] || fail "the two releases hold different files: $(echo $first_files) / $(echo $second_files)"
expected=(SHA256SUMS RELEASE-NOTES.md)
for f in "${expected[@]}"; do
    [ -f "$src/dist/$f" ] || fail "no $f in the release"
done
for f in $first_files; do
    [ -f "$other/dist/$f" ] && compare "$src/dist/$f" "$other/dist/$f" "$f"
done
for kind in .deb -win64.zip -web.zip .tar.gz; do
    ls "$src/dist/"*"$kind" >/dev/null 2>&1 || fail "no *$kind in the release"
done
(cd "$src/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"

# every file of the two prefixes, their own folder's name replaced
prefix_sums() { # prefix
    (cd "$1" && find . -type f ! -name .repro-checked | LC_ALL=C sort | while read -r f; do
        printf '%s  %s\n' "$(sed "s|$1|@PREFIX@|g" "$f" | sha256sum | cut -d' ' -f1)" "$f"
    done)
}
if [ -n "$second_prefix" ]; then
    prefix_sums "$first_prefix" >"$tmp/prefix1"
    prefix_sums "$other/$second_prefix" >"$tmp/prefix2"
    if cmp -s "$tmp/prefix1" "$tmp/prefix2"; then
        echo "same: the Allegro prefix ($(wc -l <"$tmp/prefix1") files)"
        [ "$failures" -ne 0 ] || cp "$first_prefix/.build-stamp" "$first_prefix/.repro-checked"
    else
        fail "the Allegro prefixes differ:"
        diff "$tmp/prefix1" "$tmp/prefix2" | head -n 20
        diff "$tmp/prefix1" "$tmp/prefix2" | sed -n 's/^> [0-9a-f]*  \.\///p' | head -n 3 |
            while read -r f; do
                diffoscope --text - "$first_prefix/$f" "$other/$second_prefix/$f" | head -n 100
            done
    fi
else
    echo "the Allegro prefix of the first build was checked by an earlier run (.repro-checked): reused"
fi

finish "Reproducible: the two releases are the same, byte for byte ($((SECONDS - started)) s)"
