#!/usr/bin/env bash
# The machine's cache of dependency prefixes (scripts/deps-common.sh), through
# a small dependency script of the same shape as the real ones, whose
# "build" unpacks a one-file archive and writes a pkg-config file naming its
# prefix: an entry is built once and then reused; a new input makes a new
# entry; a damaged, half-written or failed one is never used; two builds at
# once build once; the archives may sit in a folder with a space and an
# accent; a missing archive is named with where it comes from; a cache folder
# that pkg-config files cannot carry is refused. A read-only cache holding a
# complete entry is used as it is; one without, a file in the folder's
# place, a full disk and too little room each stop with one line saying so
# (the full disk and the read-only folder on mounts of a namespace of the
# test's own, where the system allows one). Then the real scripts' own
# message for missing archives, and the README's list of them.
# Usage: sh_deps_cache.sh <source dir> [<build dir>]
set -u
src=$(cd "${1:?source dir}" && pwd)
. "$src/tests/support/checks.sh"
. "$src/tests/support/timeouts.sh"

proj=$tmp/proj
mkdir -p "$proj/scripts" "$tmp/toy" "$tmp/dépôt des archives"
cp "$src/scripts/deps-common.sh" "$proj/scripts/"
echo "a static library" >"$tmp/toy/libtoy.a"
# 1 MB unpacked, a few KB packed: what fills a small disk
head -c 1048576 /dev/zero >"$tmp/toy/data.bin"
tar -czf "$tmp/dépôt des archives/toy-1.0.tar.gz" -C "$tmp" toy
sum=$(sha256sum "$tmp/dépôt des archives/toy-1.0.tar.gz" | cut -d' ' -f1)
printf '%s\n' "# NAME VERSION FOLDER ARCHIVE SHA-256 ADDRESS" \
    "TOY 1.0 toy toy-1.0.tar.gz $sum https://example.org/toy/toy-1.0.tar.gz" >"$proj/scripts/dependencies.lock"
cat >"$proj/scripts/build-toy.sh" <<EOF
#!/usr/bin/env bash
# Builds the toy library into a prefix.
#
#   build-toy.sh [--deps DIR] [--prefix DIR] [--jobs N] [--print-prefix | --print-stamp]
#
#   --deps DIR      the archives
#   --prefix DIR    where to install
#   --jobs N        jobs
#   --print-prefix  the prefix's path on standard output
#   --print-stamp   the stamp
set -euo pipefail
here=\$(cd "\$(dirname "\${BASH_SOURCE[0]}")" && pwd)
root=\$(dirname "\$here")
self="\$here/\$(basename "\${BASH_SOURCE[0]}")"
deps_tool=build-toy.sh
deps_kind=toy
. "\$here/deps-common.sh"
prefix=\${TOY_PREFIX:-}
deps_space_mb=\${TOY_SPACE_MB:-0}
deps_parse_args "\$@"
deps_check_archives TOY
deps_begin "toy compiler 1.0"
echo build >>"$tmp/builds"
sleep "\${TOY_SLEEP:-0}"
deps_unpack "\$deps/\$TOY_ARCHIVE"
mkdir -p "\$prefix/lib/pkgconfig"
cp "\$work/\$TOY_DIR/libtoy.a" "\$prefix/lib/"
printf 'prefix=%s\nLibs: -L\${prefix}/lib -ltoy\n' "\$prefix" >"\$prefix/lib/pkgconfig/toy.pc"
[ -z "\${TOY_FAIL:-}" ] || exit 1
deps_done
EOF
chmod +x "$proj/scripts/build-toy.sh"
export QUORVEX_CACHE_DIR=$tmp/cache QUORVEX_DEPS_DIR="$tmp/dépôt des archives"
toy() { "$proj/scripts/build-toy.sh" --print-prefix "$@" 2>>"$tmp/toy.log"; }
builds() { wc -l <"$tmp/builds" 2>/dev/null || echo 0; }

# built once, into the cache, under the stamp's name, complete
entry=$(toy) || fail "the first build failed: $(tail -n 5 "$tmp/toy.log")"
stamp=$("$proj/scripts/build-toy.sh" --print-stamp)
[ "$entry" = "$tmp/cache/toy-$stamp" ] || fail "the entry is $entry, not $tmp/cache/toy-$stamp"
[ "$(cat "$entry/lib/libtoy.a" 2>/dev/null)" = "a static library" ] || fail "the entry lacks the library"
grep -qx "prefix=$entry" "$entry/lib/pkgconfig/toy.pc" ||
    fail "the .pc file names $(grep prefix= "$entry/lib/pkgconfig/toy.pc"), not the entry"
left=$(cd "$tmp/cache" && ls -A | grep -v '\.lock$' | grep -vx "toy-$stamp")
[ -z "$left" ] || fail "the build left $left in the cache"
[ "$(toy)" = "$entry" ] && [ "$(builds)" -eq 1 ] || fail "a second use built again ($(builds) builds)"

# a damaged file, a missing one, a half-written entry: built again
# (the damage is of the cache, so a sum catches it, not the stamp)
echo "damaged" >"$entry/lib/libtoy.a"
[ "$(toy)" = "$entry" ] && [ "$(builds)" -eq 2 ] || fail "a damaged entry was used ($(builds) builds)"
[ "$(cat "$entry/lib/libtoy.a")" = "a static library" ] || fail "the damaged file was not rebuilt"
rm "$entry/lib/pkgconfig/toy.pc"
[ "$(toy)" = "$entry" ] && [ "$(builds)" -eq 3 ] || fail "an entry missing a file was used ($(builds) builds)"
rm "$entry/.manifest"
[ "$(toy)" = "$entry" ] && [ "$(builds)" -eq 4 ] || fail "an entry without its manifest was used ($(builds) builds)"

# a build that fails leaves nothing that a later one takes for complete
rm -rf "$entry"
if TOY_FAIL=1 toy >/dev/null; then fail "a failing build succeeded"; fi
[ ! -e "$entry" ] && [ ! -e "$entry.tmp" ] && [ ! -e "$entry.work" ] ||
    fail "a failed build left $(cd "$tmp/cache" && ls -A | grep -v '\.lock$')"
[ "$(toy)" = "$entry" ] && [ "$(builds)" -eq 6 ] || fail "the build after a failed one ($(builds) builds)"

# two builds at once of a new stamp: one builds, the other waits and uses it
echo "# another version of the script" >>"$proj/scripts/build-toy.sh"
TOY_SLEEP=2 toy >"$tmp/one" &
one=$!
# the second starts once the first is building (it holds the entry's lock)
first_building() { [ "$(builds)" -ge 7 ]; }
wait_until 10 --while "$one" first_building || fail "the first of two builds at once did not start"
TOY_SLEEP=2 toy >"$tmp/two" || fail "the second of two builds at once failed"
wait "$one" || fail "the first of two builds at once failed"
[ "$(cat "$tmp/one")" = "$(cat "$tmp/two")" ] && [ "$(cat "$tmp/one")" != "$entry" ] ||
    fail "two builds at once gave $(cat "$tmp/one") and $(cat "$tmp/two") (the old entry: $entry)"
[ "$(builds)" -eq 7 ] || fail "two builds at once built $(($(builds) - 6)) times"
grep -q "waiting for another build" "$tmp/toy.log" || fail "the second build did not say it waited"
[ -d "$entry" ] || fail "the entry of the old stamp went away"

# the default cache, and one that the prefix's files could not carry
unset QUORVEX_CACHE_DIR
XDG_CACHE_HOME=$tmp/xdg toy >"$tmp/xdg.out" || fail "a build in XDG_CACHE_HOME failed"
case $(cat "$tmp/xdg.out") in "$tmp/xdg/quorvex/toy-"*) ;; *) fail "XDG_CACHE_HOME gave $(cat "$tmp/xdg.out")" ;; esac
if QUORVEX_CACHE_DIR="$tmp/a cache" toy >/dev/null; then fail "a cache folder with a space was taken"; fi
grep -q "has a space in its path.*QUORVEX_CACHE_DIR" "$tmp/toy.log" || fail "no clear message for a cache folder with a space"
export QUORVEX_CACHE_DIR=$tmp/cache

# one_line WHAT FILE PATTERN: FILE (a failed build's standard error) is one
# line, matching PATTERN
one_line() {
    [ "$(wc -l <"$2")" -eq 1 ] && grep -q "$3" "$2" ||
        fail "$1: not one line saying what is wrong ($(wc -l <"$2") lines: $(head -c 600 "$2"))"
}
# in_namespace MOUNT-COMMANDS CMD...: CMD after the mount commands, in a
# user and mount namespace of its own (the mounts go away with it)
in_namespace() {
    local mounts=$1
    shift
    unshare -rm bash -c "set -e; $mounts; exec \"\$@\"" namespace "$@"
}
build_toy() { "$proj/scripts/build-toy.sh" --print-prefix "$@"; }

# a file where the cache folder should be
echo "not a folder" >"$tmp/cache-file"
QUORVEX_CACHE_DIR=$tmp/cache-file build_toy >/dev/null 2>"$tmp/file.err" && fail "a build into a file succeeded"
one_line "a file in place of the cache folder" "$tmp/file.err" "cache-file is a file, not a folder.*QUORVEX_CACHE_DIR"
QUORVEX_CACHE_DIR=$tmp/cache-file/below build_toy >/dev/null 2>"$tmp/below.err" && fail "a build below a file succeeded"
one_line "a cache folder below a file" "$tmp/below.err" "cannot be made (Not a directory)"

# more room needed than the disk has: said before anything is built
QUORVEX_CACHE_DIR=$tmp/roomless TOY_SPACE_MB=$((1 << 30)) build_toy >/dev/null 2>"$tmp/room.err" &&
    fail "a build with too little room succeeded"
one_line "too little room" "$tmp/room.err" "MB free, and building .* takes about $((1 << 30)) MB"
[ -z "$(ls -A "$tmp/roomless" | grep -v '\.lock$')" ] || fail "a build with too little room left $(ls -A "$tmp/roomless")"

if in_namespace true true 2>/dev/null; then
    # a read-only cache that holds a complete entry: used as it is
    n=$(builds)
    got=$(in_namespace "mount --bind '$tmp/cache' '$tmp/cache'; mount -o remount,bind,ro '$tmp/cache'" \
        "$proj/scripts/build-toy.sh" --print-prefix 2>"$tmp/ro.err") || fail "a read-only cache with its entry failed: $(cat "$tmp/ro.err")"
    [ "$got" = "$(cat "$tmp/one")" ] && [ "$(builds)" -eq "$n" ] || fail "a read-only cache gave $got after $(($(builds) - n)) builds"
    # one without it: one line, nothing built
    mkdir "$tmp/cache-ro"
    in_namespace "mount --bind '$tmp/cache-ro' '$tmp/cache-ro'; mount -o remount,bind,ro '$tmp/cache-ro'" \
        env QUORVEX_CACHE_DIR="$tmp/cache-ro" "$proj/scripts/build-toy.sh" >/dev/null 2>"$tmp/ro-empty.err" &&
        fail "a build into a read-only cache succeeded"
    one_line "a read-only cache without the entry" "$tmp/ro-empty.err" "cannot be written (Read-only file system) and holds no complete entry"
    [ "$(builds)" -eq "$n" ] || fail "a read-only cache without the entry was built into"

    # a full disk: one line, and the partial build removed, not kept in the cache
    mkdir "$tmp/small"
    in_namespace "mount -t tmpfs -o size=256k tmpfs '$tmp/small'" bash -c \
        'QUORVEX_CACHE_DIR=$1 "$2" >/dev/null 2>"$3"; echo $? >"$3.status"; ls -A "$1" >"$3.left"' \
        full "$tmp/small" "$proj/scripts/build-toy.sh" "$tmp/full.err"
    [ "$(cat "$tmp/full.err.status")" != 0 ] || fail "a build on a full disk succeeded"
    one_line "a full disk" "$tmp/full.err" "the disk holding .* is full"
    [ -z "$(grep -v '\.lock$' "$tmp/full.err.left")" ] || fail "a build on a full disk left $(cat "$tmp/full.err.left")"
else
    echo "skipped: a read-only cache and a full disk (no user and mount namespace here: unshare -rm)"
fi

# missing or wrong archives: each named, with its address, its sum and the
# variable that names their folder
mkdir "$tmp/empty"
QUORVEX_DEPS_DIR=$tmp/empty "$proj/scripts/build-toy.sh" >/dev/null 2>"$tmp/missing" && fail "a build without its archive succeeded"
for want in "toy-1.0.tar.gz: not found" "from https://example.org/toy/toy-1.0.tar.gz" "SHA-256 $sum" QUORVEX_DEPS_DIR; do
    grep -qF "$want" "$tmp/missing" || fail "the message for a missing archive lacks \"$want\": $(cat "$tmp/missing")"
done
echo "not the archive" >"$tmp/empty/toy-1.0.tar.gz"
QUORVEX_DEPS_DIR=$tmp/empty "$proj/scripts/build-toy.sh" >/dev/null 2>"$tmp/wrong" && fail "a build with a wrong archive succeeded"
grep -q "toy-1.0.tar.gz: SHA-256 [0-9a-f]*, not the release's" "$tmp/wrong" || fail "no message for a wrong archive: $(cat "$tmp/wrong")"

# the lock file names every archive with its address and sum, the real
# scripts' message for missing archives names each of them, and README.md's
# table holds exactly the lock's archives
lock=$src/scripts/dependencies.lock
messages=()
for script in build-allegro-mingw.sh build-web-deps.sh; do
    QUORVEX_DEPS_DIR=$tmp/empty "$src/scripts/$script" >/dev/null 2>"$tmp/$script.err" && fail "$script ran without archives"
    if grep -q "not found (Debian" "$tmp/$script.err"; then
        echo "skipped: $script (its compilers are not installed)"
        continue
    fi
    messages+=("$tmp/$script.err")
done
entries=0
while read -r name _ _ file sha url; do
    entries=$((entries + 1))
    case $url in https://*/"$file") ;; *) fail "dependencies.lock: no address for $file ($url)" ;; esac
    [[ $sha =~ ^[0-9a-f]{64}$ ]] || fail "dependencies.lock: $name has no SHA-256 ($sha)"
    if [ ${#messages[@]} -gt 0 ] &&
        ! { cat "${messages[@]}" | grep -qF "from $url" && cat "${messages[@]}" | grep -qF "SHA-256 $sha"; }; then
        fail "the scripts' message does not name $file's address and sum"
    fi
    grep -qxF "| \`$file\` | $url | \`$sha\` |" "$src/README.md" || fail "README.md does not give $file's address and sum"
done < <(grep -v '^#' "$lock" | grep .)
[ "$entries" -ge 5 ] || fail "dependencies.lock names $entries archives"
rows=$(grep -c '^| `[^`]*` | https://' "$src/README.md")
[ "$rows" -eq "$entries" ] || fail "README.md's table has $rows archives, dependencies.lock $entries"

finish "The dependency cache: built once, damaged or failed entries rebuilt, one build of two at once"
