#!/usr/bin/env bash
# The reference's gate (cmake/Doxyfile.in, built with -DKORVANE_BUILD_DOCS=ON):
# Doxygen run with the build's own configuration on a copy of the headers
# fails, naming what lacks its comment, for a public function and for a
# struct field added without one, and passes on the copy as it is.
# Usage: sh_doc_undocumented.sh <source dir> <build dir>
set -u
src=${1:?source dir}
build=${2:?build dir}
. "$src/tests/support/checks.sh"
doxyfile="$build/doc/Doxyfile"
if [ ! -f "$doxyfile" ]; then
    echo "skipped: $build is configured without -DKORVANE_BUILD_DOCS=ON"
    exit 0
fi

# the inputs of the build's configuration, one a line (each quoted there)
inputs() { sed -n 's/^INPUT *=//p' "$doxyfile" | grep -o '"[^"]*"' | tr -d '"'; }
# run NAME: Doxygen on the copy in $tmp/NAME, its status; its output in $tmp/NAME.log
run() {
    local inputs
    inputs=$(inputs | while read -r f; do echo "\"$tmp/$1/$(basename "$f")\""; done | tr '\n' ' ')
    (cd "$tmp/$1" && sed -e "s|^INPUT *=.*|INPUT = $inputs|" -e "s|^OUTPUT_DIRECTORY *=.*|OUTPUT_DIRECTORY = $tmp/$1/out|" \
        -e "s|^USE_MDFILE_AS_MAINPAGE *=.*|USE_MDFILE_AS_MAINPAGE = $tmp/$1/library.md|" "$doxyfile" | doxygen - ) \
        >"$tmp/$1.log" 2>&1
}
copy() { # NAME
    mkdir -p "$tmp/$1"
    inputs | while read -r f; do cp "$f" "$tmp/$1/"; done
}

copy same
run same || { tail -n 20 "$tmp/same.log"; fail "the headers as they are do not pass"; }

copy function
sed -i 's/^K_END_DECLS$/int k_probe_without_comment(void);\nK_END_DECLS/' "$tmp/function/k_time.h"
run function && fail "an undocumented function passes"
grep -q 'k_probe_without_comment.*is not documented' "$tmp/function.log" || fail "not named: $(cat "$tmp/function.log")"

copy field
sed -i 's|^} K_TIME;$|    int probe_field;\n} K_TIME;|' "$tmp/field/k_time.h"
run field && fail "an undocumented field passes"
grep -q 'probe_field.*of struct K_TIME is not documented' "$tmp/field.log" || fail "not named: $(cat "$tmp/field.log")"
finish "the reference fails on an undocumented function and an undocumented field"
