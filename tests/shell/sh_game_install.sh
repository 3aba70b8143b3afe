#!/usr/bin/env bash
# The game installed into a temporary prefix: its file list, no path of the
# build machine in its text files, the desktop entry (desktop-file-validate)
# and the manual page (man --warnings), then the launcher, through a symbolic
# link and from an unrelated folder: where a relative -L file lands, the
# whole game through it (tests/shell/sh_game_xvfb.sh), and the box of a start
# without the font.
# Usage: sh_game_install.sh <source dir> <build dir> [<installed prefix>]
# With an installed prefix (the unpacked Debian package's usr, say) that tree
# is checked instead of a fresh install, its binaries too for build paths.
set -u
src=${1:?source dir}
build=${2:?build dir}
installed=${3:-}
# the game needs an X display even for -h
[ -n "${DISPLAY:-}" ] || exec bash "$src/tests/support/xvfb.sh" bash "$0" "$@"
command -v desktop-file-validate >/dev/null || { echo "FAIL: desktop-file-validate is missing"; exit 1; }

. "$src/tests/support/checks.sh"
. "$src/tests/support/timeouts.sh"

if [ -n "$installed" ]; then
    prefix=$installed
    text_only=
else
    prefix="$tmp/some prefix"
    cmake --install "$build" --prefix "$prefix" --component game >/dev/null || { echo "FAIL: install"; exit 1; }
    # the binaries of a development build name their sources for the log
    text_only=-I
fi
(cd "$prefix" && find . ! -type d | sort) >"$tmp/files"
# the folders as this build was configured (relative to the prefix)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
games=$(cache QUORVEX_INSTALL_GAMESDIR)
libexec=$(cache QUORVEX_INSTALL_LIBEXECDIR)
data=$(cache QUORVEX_INSTALL_DATADIR)
# (GNUInstallDirs caches its data and manual folders empty when left as they are)
share=$(cache CMAKE_INSTALL_DATADIR)
share=${share:-share}
man=$(cache CMAKE_INSTALL_MANDIR)
man=${man:-$share/man}
{
    printf './%s\n' "$games/quorvex" "$libexec/Quorvex" "$share/applications/quorvex.desktop" \
        "$share/doc/quorvex/changelog.gz" "$share/doc/quorvex/copyright" \
        "$share/icons/hicolor/scalable/apps/quorvex.svg" "$man/man6/quorvex.6.gz" "$data/DATA/2Dumb.ttf" "$data/DATA/quorvex.png"
    for size in 16 32 48 64 128 256; do
        echo "./$share/icons/hicolor/${size}x$size/apps/quorvex.png"
    done
    for file in "$src"/game/DATA/Levels/*; do
        echo "./$data/DATA/Levels/${file##*/}"
    done
    if grep -qiE '^BUILD_SHARED_LIBS:[A-Z]*=(ON|TRUE|YES|1)$' "$build/CMakeCache.txt"; then
        # the shared library comes with the game
        version=$(cache CMAKE_PROJECT_VERSION)
        libdir=$(cache CMAKE_INSTALL_LIBDIR)
        printf './%s\n' "$libdir/libkorvane.so.${version%%.*}" "$libdir/libkorvane.so.$version"
    fi
} | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/files" || fail "installed files differ (diff above)"
[ -x "$prefix/$games/quorvex" ] || fail "the launcher is not executable"
paths=$(grep -rlF $text_only -e "$src" -e "$build" "$prefix") && fail "build machine paths in: $paths"

desktop="$prefix/$share/applications/quorvex.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Game;ActionGame;' "$desktop" || fail "categories"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/$games/$exec_name" ] || fail "Exec=$exec_name is not the launcher"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
# each picture of the theme is as large as its folder says
for png in "$prefix/$share"/icons/hicolor/*x*/apps/"$icon".png; do
    want=$(basename "$(dirname "$(dirname "$png")")")
    got=$(identify -format '%wx%h' "$png" 2>/dev/null)
    [ "$got" = "$want" ] || fail "$png is ${got:-no picture}, not $want"
done

# the machine-readable copyright: SPDX licence names only, the game's own
# files MIT with the holder and the text of LICENSE
copyright="$prefix/$share/doc/quorvex/copyright"
licences=$(sed -n 's/^License: //p' "$copyright" | sort -u | xargs)
[ "$licences" = "MIT bitstream-vera" ] || fail "copyright's licences: $licences"
awk -v RS= '/^Files: \*\n/' "$copyright" >"$tmp/own"
grep -qx 'License: MIT' "$tmp/own" || fail "copyright: the game's files are not under MIT"
grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$src/LICENSE")" "$tmp/own" ||
    fail "copyright: the game's holder is not LICENSE's"
awk -v RS= '/^License: MIT\n/' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$tmp/mit"
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | diff -u - "$tmp/mit" >&2 ||
    fail "copyright: the MIT paragraph is not LICENSE's text"

man_page="$prefix/$man/man6/quorvex.6.gz"
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" \
    >"$tmp/man.out" 2>"$tmp/man.err" || fail "man failed"
[ -s "$tmp/man.err" ] && fail "manual page warnings: $(cat "$tmp/man.err")"
zcat "$man_page" | man -l - 2>/dev/null | col -b >"$tmp/man.txt"
for text in OPTIONS KEYS FILES "EXIT STATUS" "-h" "-v" "-V level" "-L file" Escape DATA/2Dumb.ttf; do
    grep -qF -- "$text" "$tmp/man.txt" || fail "the manual page lacks: $text"
done

# The launcher through a symbolic link, started from a folder that has
# nothing to do with the installation: a relative -L file lands there, in
# every form the option takes; an absolute one stays as it is.
export ALSOFT_DRIVERS=null
# quoted: the sanitizers split their options at spaces
export LSAN_OPTIONS="suppressions='$src/tests/support/game_lsan.supp':print_suppressions=0"
mkdir -p "$tmp/bin" "$tmp/elsewhere/logs"
ln -s "$prefix/$games/quorvex" "$tmp/bin/quorvex"
launcher="$tmp/bin/quorvex"
help="quorvex -h help -v version"
# case: where the log goes (- for stderr) | status | text there | launcher arguments
while IFS='|' read -r file status text args; do
    rm -f "$tmp"/elsewhere/*.log "$tmp"/elsewhere/logs/*.log "$tmp/elsewhere/-V"
    eval "set -- $args"
    (cd "$tmp/elsewhere" && timeout -k 10 "$(scaled 120)" "$launcher" "$@" >"$tmp/out" 2>"$tmp/err")
    got=$?
    [ "$got" = "$status" ] || fail "quorvex $args: status $got, expected $status"
    grep -qF "quorvex is starting ..." "$tmp/err" || fail "quorvex $args: no start-up line"
    [ "$file" = - ] && file=$tmp/err
    grep -qF -- "$text" "$file" 2>/dev/null || fail "quorvex $args: '$text' not in $file"
    find "$prefix" -newer "$tmp/files" -type f | grep -q . && fail "quorvex $args: a file written into the installation"
    find "$prefix" -newer "$tmp/files" -type f -delete
done <<CASES
$tmp/elsewhere/game.log|1|$help|-L game.log -h
$tmp/elsewhere/logs/game.log|1|$help|-Llogs/game.log -h
$tmp/elsewhere/game.log|1|$help|-VDEBUG -L game.log -Lgame.log -h
$tmp/elsewhere/logs/abs.log|1|$help|-L '$tmp/elsewhere/logs/abs.log' -h
$tmp/elsewhere/game.log|1|$help|-V ERROR -V NOTICE -L ./game.log -h
-|1|$help|-h -L game.log
$tmp/elsewhere/-V|1|$help|-L -V -h
-|0|-Lx.log is not a valid log level|-V -Lx.log
-|1|$help|-L missing/game.log -h
-|1|log_file is NULL|-V DEBUG -L missing/game.log -h
CASES

(cd "$tmp/elsewhere" && "$launcher" -v >"$tmp/out" 2>/dev/null)
grep -qE '^Quorvex [0-9.]+ \(built ' "$tmp/out" || fail "quorvex -v: $(cat "$tmp/out")"

# the whole game through the launcher, logging into the starting folder
QUORVEX_STARTED_AS=quorvex bash "$src/tests/shell/sh_game_xvfb.sh" "$src" "$build" \
    "$tmp/elsewhere" "$launcher" -L game.log -V NOTICE || fail "the game through the launcher"
grep -qF "LOG LEVEL UP TO: 6" "$tmp/elsewhere/game.log" 2>/dev/null || fail "no game.log in the starting folder"

# A menu start without the font, through the launcher of a copy of the
# installation: the box titled "Quorvex" says why, Return closes it, status 1.
. "$src/tests/support/box.sh"
cp -a "$prefix" "$tmp/no font"
rm -f "$tmp/no font/$data/DATA/2Dumb.ttf"
run_with_box "$tmp/elsewhere" "$tmp/out" "$tmp/err" "$build/box-installed-no-font.png" \
    timeout -k 10 "$(scaled 120)" "$tmp/no font/$games/quorvex"
[ -n "$box_seen" ] || fail "no box titled Quorvex without the font"
[ "$exit_status" = 1 ] || fail "without the font: exit status $exit_status, expected 1"
grep -qF "Unable to load font DATA/2Dumb.ttf" "$tmp/err" || fail "without the font: no message on stderr"

finish "installed game: files, desktop entry, manual page, launcher and the box without the font passed"
