#!/usr/bin/env bash
# Each command of build.sh runs alone on a fresh Debian 12: every program it
# runs comes from a package it installs (./build.sh packages COMMAND), from
# what those depend on, or from the base system (Essential and required
# packages, which a fresh image or chroot holds). The commands, their
# packages and their steps are build.sh's own table, read by sourcing
# build.sh; the programs are read from the shell code of the steps (build.sh's
# functions as bash prints them, with every function of build.sh they call,
# and the scripts the table names: words in command position). What that
# code does not name (the compilers and tools CMake runs, programs started by
# the tests' C++ or JavaScript) is listed below. A program is found by what it
# is, through dpkg's records of this machine, where everything is installed:
# any package that provides its file counts (the one holding it, one that
# diverts it, and every alternative of a link through /etc/alternatives), so
# that another package diverting a program (binutils-multiarch diverts nm,
# readelf, size and strings) changes nothing. (A fresh chroot per command
# would take minutes each; this takes seconds.) It checks the project's own
# tooling, so the unit phase runs it, not ctest: a packager's ctest of the
# sources is none of its business.
# Usage: phase_packages.sh <source dir> [COMMAND...]
set -u
src=$(cd "${1:?source dir}" && pwd)
shift
. "$src/tests/support/checks.sh"
if [ ! -d /var/lib/dpkg/info ] || ! command -v dpkg-query >/dev/null; then
    echo "skipped: not a Debian system (no dpkg): the packages that build.sh installs are Debian's"
    exit 0
fi
cd "$src"

# bash code run with build.sh's functions and table (build.sh sourced)
build_sh() { # code [args...]
    bash -c '. ./build.sh >/dev/null || exit 1; eval "$1"' phase_packages.sh "$@"
}
# the commands that install packages, with their steps, as "command<TAB>steps"
build_sh 'for c in "${COMMANDS[@]}"; do
    [ -z "${COMMAND_PACKAGES[$c]:-}" ] || printf "%s\t%s\n" "$c" "$(echo ${COMMAND_STEPS[$c]})"
done' >"$tmp/table" || { echo "FAIL: build.sh's table of commands could not be read"; exit 1; }
# each function of build.sh as bash prints it, in $tmp/functions.d/NAME
mkdir "$tmp/functions.d"
build_sh 'for f in $(declare -F | cut -d " " -f 3); do declare -f "$f" >"$2/$f"; done' \
    "$tmp/functions.d" || { echo "FAIL: build.sh's functions could not be read"; exit 1; }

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
    [soak]="$native Xvfb xauth icotool x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix
        x86_64-w64-mingw32-windres x86_64-w64-mingw32-strip wine wineserver zip emcmake emcc em++ node npm
        chromium unzip"
)
# Programs the code names but the command does not run, with the reason.
declare -A NOT_RUN=(
    # the shell tests' branches for a Windows build, which only windows takes
    # (and for unit, the plain build with Debian's flags, which is buildtypes')
    [unit]="wine wineserver icotool wrestool x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump
        x86_64-w64-mingw32-windres dpkg-buildflags"
    [package]="wine icotool wrestool x86_64-w64-mingw32-objdump git"
    [buildtypes]="wine wineserver icotool wrestool x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-objdump
        x86_64-w64-mingw32-windres"
    # asked, when present, for the checkout a clone came from (its archives)
    [windows]="git"
    [web]="git"
    # (and by package, play, fuzz and bench) asked for the sources' date only
    # in a git checkout, which git made (a release tarball has RELEASE-INFO)
    [play]="git"
    [fuzz]="git"
    [bench]="git"
    # the shell tests' wine branches, which the wine suite takes from the
    # Windows build, and the plain build with Debian's flags (buildtypes')
    [soak]="wrestool x86_64-w64-mingw32-objdump dpkg-buildflags git"
)
commands=("$@")
[ ${#commands[@]} -gt 0 ] || commands=($(cut -f 1 "$tmp/table"))

# Words in command position of shell code on standard input (without its
# arrays' values and the names of the functions it defines): the first word
# of each command, after assignments and wrappers that run their argument
# (timeout, taskset, faketime, xargs, command -v, exec, sudo), and the
# command given to tests/support/xvfb.sh or scripts/wine-session.sh; and,
# as "@PATH", each script it runs or sources by a path from the source
# folder (a leading $folder/ left out).
shell_commands() {
    sed -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#[^"'\'']*$//' >"$tmp/code"
    sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)() *{.*/\1/p' "$tmp/code" | sort -u >"$tmp/defined"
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
                if (word ~ /^(bash|sh|\.|source)$/ && i < n) {
                    script = w[i + 1]; i += 2
                    path_of(script)
                    if (word ~ /^[.s]/ || script !~ /(xvfb|wine-session)\.sh"?$/) next
                    while (i <= n && w[i] ~ /^["$]/) i++
                    continue
                }
                break
            }
            if (word ~ /\.sh"?$/) path_of(word)
            else if (word ~ /^[A-Za-z][A-Za-z0-9+._-]*$/) print word
        }
        function path_of(s) {
            gsub(/"/, "", s); sub(/^\$\{?[A-Za-z_][A-Za-z0-9_]*\}?\//, "", s); sub(/^\.\//, "", s)
            if (s ~ /^[A-Za-z0-9_.\/-]+\.sh$/) print "@" s
        }' | grep -vxF -f "$tmp/defined"
}

# The words in command position of a command's steps: its function and
# build.sh's top level (build_init), then in turn every function of build.sh
# they call and every script that those functions run, and the scripts that
# the steps name. (What a script runs in turn is named in the steps: the
# scripts' own code starts others only on some paths.)
step_words() { # step...
    local todo=(build_init "$@") item code w followed=" " function
    : >"$tmp/words"
    while [ ${#todo[@]} -gt 0 ]; do
        item=${todo[0]}
        todo=("${todo[@]:1}")
        [[ $followed == *" $item "* ]] && continue
        followed+="$item "
        if [ -f "$tmp/functions.d/$item" ]; then
            function=1 code=$tmp/functions.d/$item
        elif [ -f "$item" ]; then
            function= code=$item
        else
            fail "build.sh has no function $item, and there is no file $item"
            continue
        fi
        while read -r w; do
            case $w in
            @*) [ -z "$function" ] || [ ! -f "${w#@}" ] || todo+=("${w#@}") ;;
            *)
                if [ -f "$tmp/functions.d/$w" ]; then todo+=("$w"); else echo "$w" >>"$tmp/words"; fi
                ;;
            esac
        done < <(shell_commands <"$code")
    done
    sort -u "$tmp/words"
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
    steps=$(awk -F '\t' -v c="$cmd" '$1 == c { print $2 }' "$tmp/table")
    [ -n "$steps" ] || { fail "build.sh has no command $cmd that installs packages"; continue; }
    [ -n "${EXTRA[$cmd]+x}" ] || { fail "no list of the programs $cmd runs unnamed in this test"; continue; }
    # shellcheck disable=SC2086
    {
        step_words $steps
        printf '%s\n' ${EXTRA[$cmd]}
    } | sort -u | grep -vxF -f <(compgen -b; compgen -k) | while read -r program; do
        [[ " $(echo ${NOT_RUN[$cmd]:-}) " == *" $program "* ]] || printf '%s\t%s\n' "$cmd" "$program"
    done
done >"$tmp/runs"

# Each program where a fresh system finds it (Debian's folders, never a
# /usr/local addition of this machine), as "program<TAB>path": its path as
# found, the files its symbolic links lead to (each step: an alternative's
# link included), every alternative of each /etc/alternatives link on the
# way, and each of those with and without /usr (the merged folders). Words
# that are no program here are left out.
alternatives() { # name: the paths an alternative (a group's link or a slave's) may lead to
    local admin=/var/lib/dpkg/alternatives
    if [ -f "$admin/$1" ]; then
        update-alternatives --query "$1" 2>/dev/null | sed -n 's/^Alternative: //p'
    else
        # a slave link: its place among the slaves of a group's admin file, then
        # that line of each alternative's block
        awk -v want="$1" '
            FNR == 1 { slaves = 0; index_ = 0; state = "slaves"; line = 0; next }
            FNR == 2 { next }
            state == "slaves" {
                if ($0 == "") { state = "alternatives"; next }
                if (++line % 2 == 1) { slaves++; if ($0 == want) index_ = slaves }
                next
            }
            index_ && state == "alternatives" {
                at = (at_file == FILENAME) ? at + 1 : 0; at_file = FILENAME
                k = at % (slaves + 2)
                if (k == 0 && $0 == "") nextfile
                if (k == index_ + 1 && $0 != "") print
            }' "$admin"/* 2>/dev/null
    fi
}
cut -f 2 "$tmp/runs" | sort -u | while read -r program; do
    path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games type -P "$program") || continue
    places=("$path")
    step=$path
    for _ in 1 2 3 4 5 6 7 8; do
        [ -L "$step" ] || break
        to=$(readlink "$step")
        case $to in /*) ;; *) to=$(dirname "$step")/$to ;; esac
        step=$(realpath -sm "$to")
        places+=("$step")
        case $step in
        /etc/alternatives/*) mapfile -t -O ${#places[@]} places < <(alternatives "${step#/etc/alternatives/}") ;;
        esac
    done
    places+=("$(readlink -f "$path")")
    for p in "${places[@]}"; do
        printf '%s\t%s\n' "$program" "$p" "$program" "${p#/usr}"
    done
done | sort -u >"$tmp/paths"
# ... and every package that provides it: each whose dpkg file list holds one
# of its paths (a diverted file stays in the lists of both packages), and the
# package diverting one of them, by the original or the diverted name
dpkg-divert --list 2>/dev/null |
    sed -n 's/^diversion of \(.*\) to \(.*\) by \(.*\)$/\1\t\2\t\3/p' >"$tmp/diversions"
awk -F '\t' '
    FILENAME == ARGV[1] { want[$2] = want[$2] " " $1; next }
    FILENAME == ARGV[2] {
        if ($1 in want) { print want[$1] "\t" $3; want[$2] = want[$2] want[$1] }
        else if ($2 in want) { print want[$2] "\t" $3; want[$1] = want[$1] want[$2] }
        next
    }
    FNR == 1 { pkg = FILENAME; sub(/.*\//, "", pkg); sub(/(:[a-z0-9]+)?\.list$/, "", pkg) }
    $0 in want { print want[$0] "\t" pkg }
' "$tmp/paths" "$tmp/diversions" /var/lib/dpkg/info/*.list |
    awk -F '\t' '{ n = split($1, p, " "); for (k = 1; k <= n; k++) print p[k] "\t" $2 }' |
    sort -u >"$tmp/owners"

checked=0
for cmd in "${commands[@]}"; do
    grep -q "^$cmd	" "$tmp/table" || continue
    # shellcheck disable=SC2046
    closure $(bash build.sh packages "$cmd") | cat - "$tmp/base" | sort -u >"$tmp/have"
    missing=()
    while IFS=$'\t' read -r _ program; do
        grep -q "^$program	" "$tmp/paths" || continue
        packages=$(awk -F '\t' -v p="$program" '$1 == p { printf "%s%s", sep, $2; sep = " " }' "$tmp/owners")
        if [ -z "$packages" ]; then
            fail "$cmd runs $program, which no Debian package holds"
            continue
        fi
        checked=$((checked + 1))
        [ -z "${VERBOSE:-}" ] || echo "$cmd: $program ($packages)"
        # the first package holding it names it in the message, as before
        printf '%s\n' $packages | grep -qxF -f "$tmp/have" || missing+=("$program (${packages%% *})")
    done < <(awk -F '\t' -v c="$cmd" '$1 == c' "$tmp/runs")
    [ ${#missing[@]} -eq 0 ] || fail "./build.sh $cmd runs programs it does not install: ${missing[*]}"
done
finish "${#commands[@]} commands: each of the $checked programs they run comes from a package they install or the base system"
