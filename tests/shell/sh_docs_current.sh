#!/usr/bin/env bash
# The docs' statements about the tree hold as the tree changes:
# - docs/building.md's layout names every folder (to the second level: as an
#   entry of its own, an entry below it, or "name/" in its parent's entry),
#   and every folder it names exists;
# - docs/testing.md's list of the suites names every file of every folder of
#   tests/ (by name or by a pattern such as test_*.cpp);
# - docs/building.md's list of commands names every command of build.sh's
#   table;
# - every section cited as FILE: Section or FILE, "Section" (in build.sh,
#   the scripts, the CMake files and the docs) is a heading of that file;
# - the README, which is for players and library users, gives each piece of
#   advice once (no run of 8 words in two of its paragraphs).
# Usage: sh_docs_current.sh <source dir> [<build dir>]
set -u
src=$(cd "${1:?source dir}" && pwd)
. "$src/tests/support/checks.sh"
cd "$src"

# the tree's files: git's in a checkout of its own, else (an unpacked
# tarball) what is there, without what builds and tests leave
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$src" ]; then
    git ls-files >"$tmp/files"
else
    find . \( -name build -o -name 'build-*' -o -name dist -o -name node_modules -o -name .git \) -prune \
        -o -type f -print | sed 's|^\./||' >"$tmp/files"
fi

# the indented lines of a section of a Markdown file, and its prose
section() { # file heading
    awk -v h="## $2" '$0 == h { inside = 1; next } inside && /^## / { exit } inside' "$1"
}

# --- the layout
section docs/building.md Layout | awk '/^    [^ ]/ { entry = $1 } /^    / { print entry "\t" $0 }' >"$tmp/layout"
[ -s "$tmp/layout" ] || fail "docs/building.md has no layout"
awk -F/ 'NF > 1 { print $1 "/" } NF > 2 { print $1 "/" $2 "/" }' "$tmp/files" | sort -u >"$tmp/folders"
while read -r folder; do
    parent=${folder%/*/}
    [ "$parent" = "$folder" ] && parent= || parent=$parent/
    name=${folder%/}
    name=${name##*/}/
    cut -f 1 "$tmp/layout" | grep -qxF "$folder" && continue
    cut -f 1 "$tmp/layout" | grep -q "^$(printf '%s' "$folder" | sed 's/[.[\*^$]/\\&/g')." && continue
    [ -n "$parent" ] && awk -F '\t' -v p="$parent" '$1 == p' "$tmp/layout" | grep -qF " $name" && continue
    [ -n "$parent" ] && awk -F '\t' -v p="$parent" '$1 == p' "$tmp/layout" | grep -qF "($name" && continue
    fail "docs/building.md's layout does not name $folder"
done <"$tmp/folders"
for entry in $(cut -f 1 "$tmp/layout" | sort -u); do
    grep -q "^$(printf '%s' "$entry" | sed 's/[.[\*^$]/\\&/g')" "$tmp/files" ||
        fail "docs/building.md's layout names $entry, which holds no file"
done

# --- the suites: every file of tests/*/ named
section docs/testing.md "The suites" >"$tmp/suites"
[ -s "$tmp/suites" ] || fail "docs/testing.md has no section \"The suites\""
tr -s ' \t(),;:`"' '\n' <"$tmp/suites" | grep '\*' | sed 's/[.]$//' >"$tmp/patterns"
grep '^tests/[^/]*/[^/]*$' "$tmp/files" | while read -r file; do
    base=${file##*/}
    grep -qF "$base" "$tmp/suites" && continue
    matched=
    while read -r pattern; do
        # shellcheck disable=SC2053
        [[ $base == $pattern ]] && { matched=1; break; }
    done <"$tmp/patterns"
    [ -n "$matched" ] || echo "$file"
done >"$tmp/unnamed"
while read -r file; do fail "docs/testing.md's list of the suites does not name $file"; done <"$tmp/unnamed"

# --- the commands
# shellcheck disable=SC2016
commands=$(bash -c '. ./build.sh >/dev/null && echo "${COMMANDS[@]}"' sh_docs_current.sh) ||
    fail "build.sh's table of commands could not be read"
for command in $commands; do
    grep -qE "^    \./build\.sh $command( |$)" docs/building.md ||
        fail "docs/building.md's list of commands does not name ./build.sh $command"
done

# --- cited sections
grep -rnoE '(README(\.md)?|docs/[a-z-]+\.md|[a-z-]+\.md)(: [A-Z][A-Za-z0-9 -]*[A-Za-z0-9]|, "[^"]+")' \
    build.sh scripts cmake CMakeLists.txt tests/shell tests/support docs README.md 2>/dev/null |
    while IFS= read -r hit; do
        where=${hit%%:*}
        cited=${hit#*:*:}
        target=${cited%%[:,]*}
        heading=${cited#*[:,] }
        heading=${heading#\"}
        heading=${heading%\"}
        case $target in
        README) target=README.md ;;
        */*) ;;
        *) [ -f "docs/$target" ] && target=docs/$target ;;
        esac
        [ -f "$target" ] || { fail "$where cites $target, which does not exist"; continue; }
        grep -qxE "#+ $(printf '%s' "$heading" | sed 's/[][\.*^$()+?{}|]/\\&/g')" "$target" ||
            fail "$where cites the section \"$heading\" of $target, which has none"
    done >"$tmp/cited"
cat "$tmp/cited"
failures=$((failures + $(grep -c '^FAIL' "$tmp/cited")))

# --- the README's advice once: no run of 8 words in two paragraphs (code,
# tables and pictures left out)
awk -v n=8 '
    /^    / || /^\|/ || /^!\[/ { next }
    /^$/ { para++; next }
    {
        line = tolower($0); gsub(/[^a-z0-9.\/_-]+/, " ", line); m = split(line, w, " ")
        for (k = 1; k <= m; k++) { words[++total] = w[k]; of[total] = para }
    }
    END {
        for (i = 1; i + n - 1 <= total; i++) {
            run = words[i]; for (j = 1; j < n; j++) run = run " " words[i + j]
            if (!(run in first)) first[run] = i
            else if (of[first[run]] != of[i] && !(of[i] in said)) { said[of[i]] = 1; print run }
        }
    }' README.md >"$tmp/twice"
while read -r run; do fail "README.md says \"$run ...\" twice"; done <"$tmp/twice"

finish "the docs name every folder, every test file and every command, and cite sections that exist"
