#!/usr/bin/env bash
# Prints the time, in seconds since 1970, that every date and time of a build
# of these sources stands for (the compiler's __DATE__ and __TIME__, the
# changelog, every archive member):
#
#   scripts/source-date-epoch.sh
#
# $SOURCE_DATE_EPOCH when set; else, in an unpacked release tarball, its
# SOURCE_DATE_EPOCH line of RELEASE-INFO; else the time of the last commit,
# asked of git only when these sources are the top of a checkout of their
# own (a tarball unpacked inside a packaging repository must not take that
# repository's date). Fails, saying so, when none of them is there: a build
# of unknown sources has no date of its own to take.
set -euo pipefail
case ${1:-} in
'') ;;
-h | --help) echo "usage: scripts/source-date-epoch.sh  (prints the sources' SOURCE_DATE_EPOCH)"; exit 0 ;;
*) echo "usage: scripts/source-date-epoch.sh  (prints the sources' SOURCE_DATE_EPOCH)" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  epoch=$SOURCE_DATE_EPOCH
elif [ -f "$root/RELEASE-INFO" ]; then
  epoch=$(sed -n 's/^SOURCE_DATE_EPOCH=//p' "$root/RELEASE-INFO")
elif [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
else
  epoch=
fi
case $epoch in
'' | *[!0-9]*)
  echo "source-date-epoch.sh: no date for these sources (set SOURCE_DATE_EPOCH, or build from a git checkout or a release tarball)" >&2
  exit 1
  ;;
esac
echo "$epoch"
