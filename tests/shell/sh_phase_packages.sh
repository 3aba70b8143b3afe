#!/usr/bin/env bash
# Each command of build.sh runs alone on a fresh Debian 12: every program it
# runs comes from a package it installs (./build.sh packages COMMAND), from
# what those depend on, or from the base system (Essential and required
# packages, which a fresh image or chroot holds). The programs are read from
# the shell code each command runs (its functions of build.sh and the scripts
# they start: words in command position); what that code does not name (the
# compilers and tools CMake runs, programs started by the tests' C++ or
# JavaScript) is listed below. Each program is traced to its package through
# dpkg's file lists of this machine, where everything is installed. (A fresh
# chroot per command would take minutes each; this takes seconds.)
# Usage: sh_phase_packages.sh <source dir> [<build dir> [COMMAND...]]
# (ctest gives the build folder, which it does not use)
set -u
src=${1:?source dir}
shift $(($# < 2 ? $# : 2))
. "$src/tests/support/checks.sh"
[ -d /var/lib/dpkg/info ] || { echo "FAIL: not a Debian system (no /var/lib/dpkg)"; exit 1; }
cd "$src"

# The shell code of each command: build.sh's functions by name (with its top
# level, which every command runs), then files.
declare -A CODE=(
    [play]="install_missing"
    [buildtypes]="install_missing phase_buildtypes plain_build_test tests/support/xvfb.sh tests/shell/sh_*.sh
        tests/support/*.sh"
    [unit]="install_missing phase_unit plain_build_test tests/support/xvfb.sh tests/shell/sh_*.sh tests/support/*.sh"
    [package]="install_missing phase_package package_build tests/shell/package_deb.sh
        tests/shell/sh_game_install.sh tests/shell/sh_game_xvfb.sh tests/support/*.sh"
    [windows]="install_missing phase_windows windows_prefix windows_build scripts/build-allegro-mingw.sh
        scripts/deps-common.sh scripts/wine-session.sh scripts/wine-run.sh scripts/reproducible-zip.sh
        tests/shell/sh_game_cmdline.sh tests/shell/sh_game_xvfb.sh tests/shell/zip_licences.sh
        tests/support/*.sh"
    [web]="install_missing phase_web web_build web_serve scripts/build-web-deps.sh scripts/deps-common.sh
        scripts/reproducible-zip.sh tests/shell/zip_licences.sh tests/support/checks.sh"
    [bench]="install_missing phase_bench tests/support/xvfb.sh"
    [fuzz]="install_missing phase_fuzz"
    [release]="install_missing phase_release package_build windows_prefix windows_build web_build
        scripts/release.sh scripts/build-allegro-mingw.sh scripts/build-web-deps.sh scripts/deps-common.sh
        scripts/reproducible-zip.sh"
    [repro]="install_missing phase_repro tests/shell/repro_check.sh"
)
# What the code above does not name: the compilers and build tools CMake
# runs, and the programs the tests start from C++ or JavaScript.
native="cmake ctest g++ gcc cc c++ make pkg-config rsvg-convert gzip"
declare -A EXTRA=(
    [play]="$native"
    [unit]="$native Xvfb xauth clang clang++"
    [buildtypes]="$native Xvfb xauth clang clang++ dpkg-buildflags"
    [package]="$native cpack dpkg-buildflags dpkg-shlibdeps dpkg-deb file lintian Xvfb"
    [windows]="cmake ctest make pkg-config rsvg-convert icotool x86_64-w64-mingw32-g++-posix
        x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-strip wine
        wineserver zip Xvfb"
    [web]="cmake ctest make pkg-config rsvg-convert emcmake emcc em++ node npm chromium unzip zip"
    [bench]="$native Xvfb"
    [fuzz]="cmake make pkg-config rsvg-convert clang clang++"
    [release]="$native cpack dpkg-buildflags dpkg-shlibdeps file icotool x86_64-w64-mingw32-g++-posix
        x86_64-w64-mingw32-windres x86_64-w64-mingw32-strip emcmake emcc em++ node"
    [repro]="git faketime diffoscope"
)
# Programs the code names but the command does not run, with the reason.
declare -A NOT_RUN=(
    # the shell tests' branches for a Windows build, which only windows takes
    # (and for unit, the plain build with Debian's flags, which is buildtypes')
    [unit]="wine wineserver icotool wrestool x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump
        x86_64-w64-mingw32-windres dpkg-buildflags"
    [package]="wine icotool wrestool x86_64-w64-mingw32-objdump"
    [buildtypes]="wine wineserver icotool wrestool x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump
        x86_64-w64-mingw32-windres"
    # asked, when present, for the checkout a clone came from (its archives)
    [windows]="git"
    [web]="git"
)
commands=("$@")
[ ${#commands[@]} -gt 0 ] || commands=(play unit buildtypes package windows web bench fuzz release repro)

# the body of each named function of build.sh, and its top level
build_sh_code() { # function...
    awk -v want=" $* " '
        /^[a-z_]+\(\) *\{/ { name = $1; sub(/\(\).*/, "", name); inside = index(want, " " name " ") ? 1 : 2; next }
        inside && /^}/ { inside = 0; next }
        inside == 1 || (inside == 0 && !/^(usage|case|esac)/) { print }
    ' build.sh | sed '/<<.USAGE./,/^USAGE$/d'
}

# Words in command position of shell code on standard input (without its
# arrays' values and the names of the functions it defines): the first word
# of each command, after assignments and wrappers that run their argument
# (timeout, taskset, faketime, xargs, command -v, exec, sudo), and the
# command given to tests/support/xvfb.sh or scripts/wine-session.sh.
shell_commands() {
    sed -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#[^"'\'']*$//' >"$tmp/code"
    sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)() *{.*/\1/p' "$tmp/code" | sort -u >"$tmp/functions"
    awk '/^[ \t]*(local |declare [-a-zA-Z]* )?[A-Za-z_][A-Za-z0-9_]*=\(/ { array = 1 }
         array { if ($0 ~ /\)/) array = 0; next }
         { print }' "$tmp/code" |
        sed -e 's/\$(/\n/g; s/`/\n/g; s/&&/\n/g; s/||/\n/g; s/[|;(){}]/\n/g' |
        awk '
        {
            n = split($0, w, /[ \t]+/); i = 1
            while (i <= n && w[i] == "") i++
            for (;;) {
                if (i > n) next
                word = w[i]
                if (word ~ /^(local|export|declare|readonly|for|case|in)$/) next
                if (word ~ /^[A-Za-z_][A-Za-z0-9_]*=/ || word ~ /^(exec|then|do|else|elif|if|while|until|!|sudo|env|nice|\"\$\{sudo\[@\]\}\")$/) { i++; continue }
                if (word == "command" && w[i + 1] == "-v") { i += 2; continue }
                if (word ~ /^(timeout|xargs|taskset|faketime)$/) {
                    i++
                    while (i <= n && (w[i] ~ /^-/ || w[i] ~ /^[0-9]/ || w[i] ~ /^\x27/ || w[i-1] ~ /^-[kcd]$/)) i++
                    continue
                }
                if (word ~ /^(bash|sh)$/ && i < n) {
                    script = w[i + 1]; i += 2
                    if (script !~ /(xvfb|wine-session)\.sh"?$/) next
                    while (i <= n && w[i] ~ /^["$]/) i++
                    continue
                }
                break
            }
            if (word ~ /^[A-Za-z][A-Za-z0-9+._-]*$/) print word
        }' | grep -vxF -f "$tmp/functions"
}

# the dependency graph of what is installed, virtual packages to their
# providers, and the base system
dpkg-query -W -f='${Package}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\n' >"$tmp/status"

# closure PACKAGE...: the packages and everything they need, as installed here
closure() {
    printf '%s\n' "$@" | awk -F '\t' '
        NR == FNR {
            pkg[$1] = 1; dep[$1] = $5
            np = split($4, p, /, */)
            for (k = 1; k <= np; k++) { v = p[k]; sub(/ .*/, "", v); if (v != "") prov[v] = prov[v] " " $1 }
            next
        }
        { queue[++tail] = $1 }
        END {
            while (head < tail) {
                name = queue[++head]
                if (name == "" || (name in seen)) continue
                seen[name] = 1; print name
                if (name in prov) { np = split(prov[name], p, " "); for (k = 1; k <= np; k++) queue[++tail] = p[k] }
                nd = split(dep[name], d, /, */)
                for (k = 1; k <= nd; k++) {
                    na = split(d[k], alt, / *\| */)
                    for (a = 1; a <= na; a++) {
                        v = alt[a]; sub(/^ +/, "", v); sub(/[ :(].*/, "", v)
                        if (v in pkg || v in prov) queue[++tail] = v
                    }
                }
            }
        }' "$tmp/status" -
}
# shellcheck disable=SC2046
closure $(awk -F '\t' '$2 == "yes" || $3 == "required" { print $1 }' "$tmp/status") apt >"$tmp/base"

# The programs each command runs, as "command<TAB>program".
for cmd in "${commands[@]}"; do
    [ -n "${CODE[$cmd]+x}" ] || { fail "no list of what $cmd runs in this test"; continue; }
    funcs=() files=()
    for part in ${CODE[$cmd]}; do
        if [ -f "$part" ]; then files+=("$part"); else funcs+=("$part"); fi
    done
    {
        build_sh_code "${funcs[@]}" | shell_commands
        [ ${#files[@]} -eq 0 ] || cat "${files[@]}" | shell_commands
        printf '%s\n' ${EXTRA[$cmd]}
    } | sort -u | grep -vxF -f <(compgen -b; compgen -k) | while read -r program; do
        [[ " $(echo ${NOT_RUN[$cmd]:-}) " == *" $program "* ]] || printf '%s\t%s\n' "$cmd" "$program"
    done
done >"$tmp/runs"

# Each program where a fresh system finds it (Debian's folders, never a
# /usr/local addition of this machine), as "program<TAB>path": its path as
# found and without /usr (the merged folders), and the file a symbolic link
# or alternative leads to. Words that are no program here are left out.
cut -f 2 "$tmp/runs" | sort -u | while read -r program; do
    path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games type -P "$program") || continue
    real=$(readlink -f "$path")
    printf '%s\t%s\n' "$program" "$path" "$program" "${path#/usr}" "$program" "$real" "$program" "${real#/usr}"
done >"$tmp/paths"
# ... and the package holding it (dpkg's file lists)
awk -F '\t' '
    NR == FNR { want[$2] = want[$2] " " $1; next }
    FNR == 1 { pkg = FILENAME; sub(/.*\//, "", pkg); sub(/(:[a-z0-9]+)?\.list$/, "", pkg) }
    $0 in want { n = split(want[$0], p, " "); for (k = 1; k <= n; k++) if (!(p[k] in owner)) owner[p[k]] = pkg }
    END { for (prog in owner) print prog "\t" owner[prog] }
' "$tmp/paths" /var/lib/dpkg/info/*.list >"$tmp/owners"

checked=0
for cmd in "${commands[@]}"; do
    [ -n "${CODE[$cmd]+x}" ] || continue
    # shellcheck disable=SC2046
    closure $(bash build.sh packages "$cmd") | cat - "$tmp/base" | sort -u >"$tmp/have"
    missing=()
    while IFS=$'\t' read -r _ program; do
        grep -q "^$program	" "$tmp/paths" || continue
        package=$(awk -F '\t' -v p="$program" '$1 == p { print $2 }' "$tmp/owners")
        if [ -z "$package" ]; then
            fail "$cmd runs $program, which no Debian package holds"
            continue
        fi
        checked=$((checked + 1))
        [ -z "${VERBOSE:-}" ] || echo "$cmd: $program ($package)"
        grep -qx "$package" "$tmp/have" || missing+=("$program ($package)")
    done < <(awk -F '\t' -v c="$cmd" '$1 == c' "$tmp/runs")
    [ ${#missing[@]} -eq 0 ] || fail "./build.sh $cmd runs programs it does not install: ${missing[*]}"
done
finish "${#commands[@]} commands: each of the $checked programs they run comes from a package they install or the base system"
