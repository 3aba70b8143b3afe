#!/usr/bin/env bash
# The reference's gate (cmake/Doxyfile.in run by cmake/korvane-doc-run.cmake,
# as -DKORVANE_BUILD_DOCS=ON builds it): on a copy of the headers, Doxygen
# passes as they are, and fails, naming what lacks its comment with the
# header's own path, for a public function and for a struct field added
# without one. (The version header is the build's, generated.)
# Usage: sh_doc_undocumented.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
. "$src/tests/support/checks.sh"
command -v doxygen >/dev/null || { echo "FAIL: doxygen is missing (Debian: doxygen)"; exit 1; }
[ -f "$build/include/korvane/k_version.h" ] || { echo "FAIL: no generated k_version.h in $build"; exit 1; }

# run NAME [EDIT]: the reference of a copy of the headers in $tmp/NAME
# (EDIT: a sed script for its k_time.h), its status; its output in $tmp/NAME.log
run() {
    local headers
    mkdir -p "$tmp/$1"
    cp "$src"/LIB/include/korvane/*.h "$build/include/korvane/k_version.h" "$tmp/$1/"
    [ -z "${2:-}" ] || sed -i "$2" "$tmp/$1/k_time.h"
    headers=$(printf '%s|' "$tmp/$1"/*.h)
    cmake -DTEMPLATE="$src/cmake/Doxyfile.in" -DHEADERS="${headers%|}" -DGUIDE="$src/docs/library.md" \
        -DOUT="$tmp/$1/out" -DVERSION=0.0.0 -P "$src/cmake/korvane-doc-run.cmake" >"$tmp/$1.log" 2>&1
}

run same || { tail -n 20 "$tmp/same.log"; fail "the headers as they are do not pass"; }
[ -f "$tmp/same/out/html/index.html" ] || fail "no reference made"

run function 's/^K_END_DECLS$/int k_probe_without_comment(void);\nK_END_DECLS/'
status=$?
[ "$status" -ne 0 ] || fail "an undocumented function passes"
grep -q "$tmp/function/k_time.h:[0-9]*: error: .*k_probe_without_comment.*is not documented" "$tmp/function.log" ||
    fail "not named at its header: $(cat "$tmp/function.log")"

run field 's|^} K_TIME;$|    int probe_field;\n} K_TIME;|'
status=$?
[ "$status" -ne 0 ] || fail "an undocumented field passes"
grep -q 'probe_field.*of struct K_TIME is not documented' "$tmp/field.log" || fail "not named: $(cat "$tmp/field.log")"
finish "the reference fails on an undocumented function and an undocumented field"
