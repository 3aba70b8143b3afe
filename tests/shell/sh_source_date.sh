#!/usr/bin/env bash
# scripts/source-date-epoch.sh, the date every build of these sources carries:
# SOURCE_DATE_EPOCH when set; in an unpacked release tarball its
# RELEASE-INFO, even inside another git repository (as packaging
# repositories hold them), whose commits are not these sources'; a git
# checkout's last commit only at the checkout's own top; else a clear
# failure.
# Usage: sh_source_date.sh <source dir> [<build dir>]
set -u
src=$(cd "${1:?source dir}" && pwd)
. "$src/tests/support/checks.sh"
command -v git >/dev/null || { echo "skipped: no git"; exit 0; }

commit_at() { # repo epoch
    GIT_COMMITTER_DATE="@$2" git -C "$1" -c user.name=t -c user.email=t@example.org \
        commit -q --allow-empty -m at --date="@$2"
}
date_of() { # folder [env...]
    local dir=$1
    shift
    env -u SOURCE_DATE_EPOCH "$@" bash "$dir/scripts/source-date-epoch.sh" 2>"$tmp/err"
}

# a packaging repository of its own date, the tarball unpacked inside it
outer=$tmp/packaging
mkdir -p "$outer/quorvex-0.1.0/scripts"
git init -q "$outer" && commit_at "$outer" 1577836800 || { echo "FAIL: git init"; exit 1; }
cp "$src/scripts/source-date-epoch.sh" "$outer/quorvex-0.1.0/scripts/"
printf 'COMMIT=0123456789abcdef\nSOURCE_DATE_EPOCH=1766300000\nVERSION=0.1.0\n' >"$outer/quorvex-0.1.0/RELEASE-INFO"
got=$(date_of "$outer/quorvex-0.1.0")
[ "$got" = 1766300000 ] || fail "a tarball inside another repository: $got, not its RELEASE-INFO's 1766300000"
got=$(date_of "$outer/quorvex-0.1.0" SOURCE_DATE_EPOCH=42)
[ "$got" = 42 ] || fail "SOURCE_DATE_EPOCH=42 gave $got"
rm "$outer/quorvex-0.1.0/RELEASE-INFO"
if got=$(date_of "$outer/quorvex-0.1.0"); then
    fail "sources inside another repository, with no RELEASE-INFO, took the date $got"
fi
grep -q "no date for these sources" "$tmp/err" || fail "no message for sources without a date: $(cat "$tmp/err")"

# a checkout of its own: its last commit, from any working folder
own=$tmp/checkout
mkdir -p "$own/scripts"
cp "$src/scripts/source-date-epoch.sh" "$own/scripts/"
git init -q "$own" && commit_at "$own" 1700000000 || { echo "FAIL: git init"; exit 1; }
got=$(cd / && date_of "$own")
[ "$got" = 1700000000 ] || fail "a checkout of its own: $got, not its commit's 1700000000"

finish "source-date-epoch.sh: RELEASE-INFO, the checkout's own commit, SOURCE_DATE_EPOCH"
