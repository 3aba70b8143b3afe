#!/usr/bin/env bash
# Two releases of one commit give the same bytes. The first is built in the
# checkout (./build.sh release: dist/); the second in a copy of it in another
# folder (its path of another length, with a space and an accent, the
# dependency archives reached through a folder with a space too), two days
# later (faketime), under umask 002, another time zone and another locale.
# Every artefact is compared byte for byte; a difference is shown with
# diffoscope. From a git checkout the copy is a clone of the tarball's commit;
# from an unpacked release tarball (no git: RELEASE-INFO names the commit),
# the tarball's own files.
#
# Each dependency prefix is built a second time too, under the second build's
# conditions, and compared file by file with the machine's cache entry (their
# own folders, which their pkg-config and CMake files name, aside), but only
# for a stamp not checked before: a match is recorded in the cache
# (repro-checked/KIND-STAMP) and later runs reuse the entry.
# Usage: repro_check.sh [--second-prefixes] <checkout>
#   --second-prefixes  only build the second prefixes not checked yet (what
#                      ./build.sh test starts first, in the background)
set -u
second_only=
if [ "${1:-}" = --second-prefixes ]; then second_only=1; shift; fi
src=$(cd "${1:?checkout}" && pwd)
. "$src/tests/support/checks.sh"

for tool in faketime diffoscope git flock; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
locale=C.UTF-8
locale -a 2>/dev/null | grep -qix 'fr_FR.utf8' && locale=fr_FR.UTF-8
root=$src deps_tool=repro_check.sh
. "$src/scripts/deps-common.sh"
cache=$(deps_cache_dir)
mkdir -p "$cache/repro-checked" "$cache/repro-second"
# one reproducibility test at a time on a machine: a second prefix is removed
# once compared
exec 8>"$cache/repro.lock"
flock -n 8 || { echo "waiting for another reproducibility test on this machine"; flock 8; }

# the second build's conditions
second_conditions() {
    umask 002
    export TZ=Pacific/Auckland LC_ALL=$locale
    unset SOURCE_DATE_EPOCH
}

# kind, its script, the variable naming an explicit prefix
kinds=("allegro-mingw build-allegro-mingw.sh QUORVEX_ALLEGRO_PREFIX"
    "web-deps build-web-deps.sh QUORVEX_WEB_PREFIX")
unchecked=()
for k in "${kinds[@]}"; do
    read -r kind script var <<<"$k"
    stamp=$("$src/scripts/$script" --print-stamp) || { echo "FAIL: $script --print-stamp"; exit 1; }
    [ -f "$cache/repro-checked/$kind-$stamp" ] || unchecked+=("$k $stamp")
done

# the second builds of the unchecked prefixes, one beside the other
pids=()
for u in "${unchecked[@]}"; do
    read -r kind script var stamp <<<"$u"
    echo "== second build of the $kind prefix (stamp $stamp)"
    (
        second_conditions
        exec faketime '+2 days' "$src/scripts/$script" --prefix "$cache/repro-second/$kind"
    ) >"$tmp/$kind.log" 2>&1 </dev/null &
    pids+=("$!:$kind")
done
for p in "${pids[@]}"; do
    wait "${p%%:*}" || { tail -n 40 "$tmp/${p#*:}.log"; fail "the second build of the ${p#*:} prefix"; }
done
[ "$failures" -eq 0 ] || exit 1
if [ -n "$second_only" ]; then
    echo "second prefixes built: ${#unchecked[@]} (of ${#kinds[@]})"
    exit 0
fi

# from a git checkout, the release's own commit; from an unpacked tarball,
# what RELEASE-INFO says
from_git=
[ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ] && from_git=1
if [ -z "$from_git" ] && [ ! -f "$src/RELEASE-INFO" ]; then
    echo "FAIL: $src is neither a git checkout nor an unpacked release tarball"
    exit 1
fi

started=$SECONDS
echo "== first build, in $src"
(cd "$src" && ./build.sh release) >"$tmp/first.log" 2>&1 ||
    { tail -n 40 "$tmp/first.log"; echo "FAIL: the first release build"; exit 1; }
first_time=$((SECONDS - started))

other="$tmp/Mes Jeux/quorvex-é rebuilt two days later"
mkdir -p "$(dirname "$other")"
if [ -n "$from_git" ]; then
    # the commit built, as the tarball names it (the checkout may have moved
    # on since), and its date
    info=$(tar -xOzf "$src"/dist/quorvex-*.tar.gz --wildcards '*/RELEASE-INFO') || { echo "FAIL: no RELEASE-INFO in the tarball"; exit 1; }
    commit=$(sed -n 's/^COMMIT=//p' <<<"$info")
    [ "$(sed -n 's/^SOURCE_DATE_EPOCH=//p' <<<"$info")" = "$(git -C "$src" log -1 --format=%ct "$commit")" ] ||
        fail "RELEASE-INFO's SOURCE_DATE_EPOCH is not the time of commit $commit"
    tar -xOzf "$src"/dist/quorvex-*.tar.gz --wildcards '*/DEPENDENCIES.sha256' | grep -q ' allegro-.*\.tar\.gz$' ||
        fail "DEPENDENCIES.sha256 of the tarball does not name the Allegro archive"
    tar -xOzf "$src"/dist/quorvex-*.tar.gz --wildcards '*/LICENSE' | cmp -s - "$src/LICENSE" ||
        fail "the tarball lacks the sources' LICENSE"
    git clone -q "$src" "$other" && git -C "$other" checkout -q --detach "$commit" ||
        { echo "FAIL: git clone"; exit 1; }
else
    mkdir -p "$other"
    (cd "$src" && tar --exclude=./build --exclude=./dist -cf - .) | tar -xf - -C "$other" ||
        { echo "FAIL: copying the tarball's files"; exit 1; }
fi
# the second build takes the dependency archives from where the first does,
# through a folder with a space in its name
deps_find_archives
ln -s "$(cd "$deps" && pwd)" "$tmp/archives de dépendances"
echo "== second build, in $other: faketime +2 days, umask 002, TZ=Pacific/Auckland, LC_ALL=$locale"
step=$SECONDS
(
    cd "$other"
    second_conditions
    export QUORVEX_DEPS_DIR="$tmp/archives de dépendances"
    for u in "${unchecked[@]}"; do
        read -r kind script var stamp <<<"$u"
        export "$var=$cache/repro-second/$kind"
    done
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
kinds_released=(.deb -win64.zip -web.zip)
# a tarball is the release's input, not rebuilt from itself
[ -n "$from_git" ] && kinds_released+=(.tar.gz)
for kind in "${kinds_released[@]}"; do
    ls "$src/dist/"*"$kind" >/dev/null 2>&1 || fail "no *$kind in the release"
done
(cd "$src/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"

# every file of a prefix, its own folder's name replaced
prefix_sums() { # prefix
    # (the manifest, the sums of the files as they are, follows from them)
    (cd "$1" && find . -type f ! -name .manifest | LC_ALL=C sort | while read -r f; do
        printf '%s  %s\n' "$(sed "s|$1|@PREFIX@|g" "$f" | sha256sum | cut -d' ' -f1)" "$f"
    done)
}
for u in "${unchecked[@]}"; do
    read -r kind script var stamp <<<"$u"
    first_prefix=$(cd "$src" && "scripts/$script" --print-prefix 2>/dev/null)
    second_prefix=$cache/repro-second/$kind
    prefix_sums "$first_prefix" >"$tmp/$kind.1"
    prefix_sums "$second_prefix" >"$tmp/$kind.2"
    if cmp -s "$tmp/$kind.1" "$tmp/$kind.2"; then
        echo "same: the $kind prefix ($(wc -l <"$tmp/$kind.1") files)"
        [ "$failures" -ne 0 ] || touch "$cache/repro-checked/$kind-$stamp"
    else
        fail "the $kind prefixes differ:"
        diff "$tmp/$kind.1" "$tmp/$kind.2" | head -n 20
        diff "$tmp/$kind.1" "$tmp/$kind.2" | sed -n 's/^> [0-9a-f]*  \.\///p' | head -n 3 |
            while read -r f; do
                diffoscope --text - "$first_prefix/$f" "$second_prefix/$f" | head -n 100
            done
    fi
    rm -rf "$second_prefix" "$second_prefix.lock"
done
for k in "${kinds[@]}"; do
    read -r kind script var <<<"$k"
    case " ${unchecked[*]} " in
    *" $kind "*) ;;
    *) echo "the $kind prefix was checked by an earlier run (repro-checked in $cache): reused" ;;
    esac
done

finish "Reproducible: the two releases are the same, byte for byte ($((SECONDS - started)) s)"
