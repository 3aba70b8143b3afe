#!/usr/bin/env bash
# -DALLEGRO_ROOT on the host build: a configure against a root holding
# another Allegro takes that one, not the system's. The root here is made of
# .pc files only, naming an include folder of their own (reported through
# --define-prefix, whatever prefix they were written with) and the system's
# libraries, so that the configure's lookups succeed; nothing is built. A
# root without lib/pkgconfig stops the configure.
# Usage: sh_allegro_root.sh <source dir> <build dir>
set -u

src=${1:?source dir}
. "$src/tests/support/checks.sh"
command -v pkg-config >/dev/null || { echo "FAIL: pkg-config is missing"; exit 1; }

root="$tmp/other-allegro"
mkdir -p "$root/lib/pkgconfig" "$root/include/other-allegro"
for m in allegro allegro_primitives allegro_image allegro_font allegro_ttf allegro_dialog allegro_audio \
    allegro_acodec; do
    libdir=$(pkg-config --variable=libdir "$m-5") || { fail "no system $m-5 to borrow the libraries of"; continue; }
    cat >"$root/lib/pkgconfig/$m-5.pc" <<PC
prefix=/where/it/was/built
includedir=\${prefix}/include/other-allegro
Name: $m
Description: another Allegro
Version: 5.2.99
Cflags: -I\${includedir}
Libs: -L$libdir -l$m
PC
done

# cache_value BUILD NAME: a cache entry of a configured build
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

cmake -S "$src" -B "$tmp/with-root" -DALLEGRO_ROOT="$root" -DKORVANE_BUILD_TESTS=OFF >"$tmp/with-root.log" 2>&1 ||
    fail "configure with ALLEGRO_ROOT failed: $(tail -n 5 "$tmp/with-root.log")"
for prefix in ALLEGRO_GFX ALLEGRO_GAME; do
    dirs=$(cache_value "$tmp/with-root" "${prefix}_INCLUDE_DIRS")
    [ "$dirs" = "$root/include/other-allegro" ] || fail "$prefix include dirs are '$dirs', not the root's"
    version=$(cache_value "$tmp/with-root" "${prefix}_allegro-5_VERSION")
    [ "$version" = 5.2.99 ] || fail "$prefix took Allegro $version, not the root's 5.2.99"
done
grep -q "Allegro looked up in $root/lib/pkgconfig first" "$tmp/with-root.log" || fail "the configure does not say where it looks"

mkdir -p "$tmp/empty-root/include"
if cmake -S "$src" -B "$tmp/empty-root-build" -DALLEGRO_ROOT="$tmp/empty-root" -DKORVANE_BUILD_TESTS=OFF \
    >"$tmp/empty-root.log" 2>&1; then
    fail "a root without lib/pkgconfig was accepted"
fi
grep -q "holds no lib/pkgconfig folder" "$tmp/empty-root.log" || fail "no message for a root without lib/pkgconfig"

finish "ALLEGRO_ROOT: the root's Allegro is taken, a root without .pc files refused"
