#!/usr/bin/env bash
# scripts/korvane-abi.sh on two small libraries named as the library's: a
# baseline dumped from the first, then the report for the same library
# (unchanged), for one that adds a function (compatible), and for one whose
# public record gained a field in front (a break under the same SONAME,
# which the report says, and for which it still succeeds).
# Usage: sh_abi_report.sh <source dir> [<build dir>]
set -u
src=${1:?source dir}
. "$src/tests/support/checks.sh"
abi="$src/scripts/korvane-abi.sh"

mkdir -p "$tmp/include/korvane"
# lib VARIANT: libkorvane.so.0.1.0 of that variant in $tmp/VARIANT
lib() {
    local dir="$tmp/$1"
    mkdir -p "$dir"
    case $1 in
    break) echo 'typedef struct K_REC { int flags; int x; } K_REC;' ;;
    *) echo 'typedef struct K_REC { int x; } K_REC;' ;;
    esac >"$tmp/include/korvane/k_rec.h"
    echo 'int k_rec_get(const K_REC *r);' >>"$tmp/include/korvane/k_rec.h"
    [ "$1" = add ] && echo 'int k_rec_twice(const K_REC *r);' >>"$tmp/include/korvane/k_rec.h"
    {
        echo '#include <korvane/k_rec.h>'
        echo 'int k_rec_get(const K_REC *r) { return r->x; }'
        [ "$1" = add ] && echo 'int k_rec_twice(const K_REC *r) { return 2 * r->x; }'
    } >"$dir/k_rec.c"
    cc -g -shared -fPIC -I"$tmp/include" -Wl,-soname,libkorvane.so.0 -o "$dir/libkorvane.so.0.1.0" "$dir/k_rec.c" ||
        fail "cc $1"
}

lib same
bash "$abi" dump "$tmp/same" "$tmp/include" 0.1.0 "$tmp/baseline" >/dev/null || fail "dump"
[ -f "$tmp/baseline/libkorvane-0.1.0.abi" ] || fail "no baseline file: $(ls "$tmp/baseline")"
grep -q "$tmp" "$tmp/baseline/libkorvane-0.1.0.abi" && fail "the baseline names the build's folder"

out=$(bash "$abi" report "$tmp/same" "$tmp/include" "$tmp/baseline" 2>&1) || fail "report, unchanged"
grep -q '`libkorvane.so.0`: the ABI of 0.1.0, unchanged' <<<"$out" || fail "unchanged: $out"

lib add
out=$(bash "$abi" report "$tmp/add" "$tmp/include" "$tmp/baseline" 2>&1) || fail "report, added"
grep -q 'compatible changes against 0.1.0' <<<"$out" || fail "added: $out"
grep -q 'k_rec_twice' <<<"$out" || fail "the added function is not named: $out"

lib break
out=$(bash "$abi" report "$tmp/break" "$tmp/include" "$tmp/baseline" 2>"$tmp/err") || fail "report, broken"
grep -q 'changes that break programs built against 0.1.0, under the same SONAME' <<<"$out" || fail "break: $out"
grep -q 'flags' <<<"$out" || fail "the new field is not named: $out"
grep -q 'breaks the ABI of 0.1.0' "$tmp/err" || fail "no word on standard error: $(cat "$tmp/err")"
finish "the ABI report: unchanged, compatible and breaking changes against a baseline"
