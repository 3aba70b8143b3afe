#!/usr/bin/env bash
# The ABI of the library's shared libraries (abigail-tools), against the
# baseline committed in LIB/abi/: abidw dumps of the libraries of the version
# released last, one file per library, named lib<name>-<version>.abi.
#
#   korvane-abi.sh dump LIBS INCLUDE VERSION OUT
#       the baseline of the unstripped libraries in LIBS (libkorvane.so.*,
#       libkorvane-gfx.so.*; scripts/korvane-debs.sh leaves them in
#       <shared build>/abi-libs), their public types those of the headers in
#       INCLUDE, written to OUT as lib<name>-VERSION.abi
#   korvane-abi.sh report LIBS INCLUDE BASELINE
#       a Markdown section on standard output: for each library, abidiff
#       against the newest baseline in BASELINE, every change it reports
#       (harmless ones too), and whether a change breaks programs built
#       against the baseline while the SONAME stayed (docs/library.md: then
#       the major version must rise). Reports, never fails on a change.
set -euo pipefail
libs_of() { # folder: the real files of the shared libraries, sorted
  find "$1" -maxdepth 1 -type f -name 'libkorvane*.so.*.*.*' | LC_ALL=C sort
}
name_of() { # path: libkorvane or libkorvane-gfx
  basename "$1" | sed 's/\.so\..*//'
}

usage="usage: scripts/korvane-abi.sh dump LIBS INCLUDE VERSION OUT | report LIBS INCLUDE BASELINE"
case ${1:-} in
-h | --help)
  echo "$usage"
  ;;
dump)
  libs=${2:?libraries} include=${3:?headers} version=${4:?version} out=${5:?output}
  mkdir -p "$out"
  mapfile -t found < <(libs_of "$libs")
  for lib in "${found[@]}"; do
    abidw --no-corpus-path --no-comp-dir-path --short-locs --drop-undefined-syms --drop-private-types \
      --headers-dir "$include" --type-id-style hash --out-file "$out/$(name_of "$lib")-$version.abi" "$lib"
    echo "korvane-abi: $out/$(name_of "$lib")-$version.abi"
  done
  ;;
report)
  libs=${2:?libraries} include=${3:?headers} baseline=${4:?baseline}
  echo "## ABI"
  echo
  mapfile -t found < <(libs_of "$libs")
  for lib in "${found[@]}"; do
    name=$(name_of "$lib")
    soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    base=$(find "$baseline" -maxdepth 1 -name "$name-[0-9]*.abi" | LC_ALL=C sort -V | tail -n 1)
    if [ -z "$base" ]; then
      echo "- \`$soname\`: no baseline in LIB/abi/ to compare with."
      continue
    fi
    base_version=$(basename "$base" .abi)
    base_version=${base_version#"$name"-}
    base_soname=$(sed -n "s/^<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$base" | head -n 1)
    status=0
    diff=$(abidiff --no-show-locs --harmless --headers-dir2 "$include" "$base" "$lib" 2>&1) || status=$?
    # abidiff's status: bit 1 an error, bit 2 a usage error, bit 4 a change,
    # bit 8 a change that breaks what was built against the first
    if [ $((status & 3)) -ne 0 ]; then
      echo "korvane-abi: abidiff failed on $lib (status $status):" >&2
      echo "$diff" >&2
      exit 1
    fi
    if [ "$status" -eq 0 ]; then
      echo "- \`$soname\`: the ABI of $base_version, unchanged (abidiff against LIB/abi/$(basename "$base"))."
      continue
    fi
    # a change that is not an addition (a symbol removed, a type of a
    # function or variable changed: a record's layout, say) may break them
    # even where abidiff does not decide it does (bit 8)
    breaking=
    if [ $((status & 8)) -ne 0 ] ||
      grep -Eq '^(Functions|Variables) changes summary: ([1-9][0-9]* Removed|[0-9]+ Removed, [1-9][0-9]* Changed)' <<<"$diff"; then
      breaking=1
    fi
    if [ -n "$breaking" ] && [ "$soname" = "$base_soname" ]; then
      echo "- \`$soname\`: **changes that break programs built against $base_version, under the same SONAME**:"
      echo "  the major version must rise (docs/library.md, ABI policy). abidiff against LIB/abi/$(basename "$base"):"
      echo "korvane-abi: $soname breaks the ABI of $base_version under the same SONAME" >&2
    elif [ -n "$breaking" ]; then
      echo "- \`$soname\`: a new SONAME (was \`$base_soname\`), with changes that break the ABI of $base_version:"
    else
      echo "- \`$soname\`: compatible changes against $base_version (additions; abidiff against LIB/abi/$(basename "$base")):"
    fi
    echo
    echo '```'
    echo "$diff"
    echo '```'
  done
  echo
  ;;
*)
  echo "$usage" >&2
  exit 2
  ;;
esac
