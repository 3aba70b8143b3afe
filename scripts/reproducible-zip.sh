#!/usr/bin/env bash
# Packs the contents of a folder into a zip that is the same, byte for byte,
# whenever the same files go in, whatever the clock, the umask, the time zone
# and the locale:
#
#   scripts/reproducible-zip.sh OUT.zip DIR
#
# The members are DIR's files (no folder entries: zip -D), named relative to
# DIR in byte order, with no extra fields (no owners, no Unix times: zip -X),
# every one dated SOURCE_DATE_EPOCH (scripts/source-date-epoch.sh: else the last
# commit's time) and, as zip keeps its times in local time, packed in UTC;
# modes 0755 for the files executable by their owner, 0644 for the others.
# DIR's files are re-dated and their modes set in place.
set -euo pipefail
case ${1:-} in -h | --help) echo "usage: scripts/reproducible-zip.sh OUT.zip DIR"; exit 0 ;; esac
[ $# -eq 2 ] || { echo "usage: scripts/reproducible-zip.sh OUT.zip DIR" >&2; exit 2; }
out=$1
dir=$2
[ -d "$dir" ] || { echo "reproducible-zip.sh: $dir is not a folder" >&2; exit 1; }
command -v zip >/dev/null || { echo "reproducible-zip.sh: zip not found (Debian: zip)" >&2; exit 1; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
epoch=$(bash "$here/source-date-epoch.sh")
case $out in /*) ;; *) out="$PWD/$out" ;; esac
export TZ=UTC LC_ALL=C
cd "$dir"
[ -n "$(find . -type f -print -quit)" ] || { echo "reproducible-zip.sh: $dir holds no file" >&2; exit 1; }
if [ -n "$(find . ! -type f ! -type d -print -quit)" ]; then
  echo "reproducible-zip.sh: $dir holds something that is neither a file nor a folder:" >&2
  find . ! -type f ! -type d >&2
  exit 1
fi
find . -type f -perm -u+x -exec chmod 0755 {} +
find . -type f ! -perm -u+x -exec chmod 0644 {} +
find . -type f -exec touch -d "@$epoch" {} +
rm -f "$out"
find . -type f | sed 's|^\./||' | sort | zip -X -D -q "$out" -@
