#!/usr/bin/env bash
# Every artefact of a release of the checkout's last commit, into one folder,
# the same bytes on every machine, in every folder, at any time
# (docs/releasing.md):
#
#   scripts/release.sh [DIST]       (./build.sh release: DIST is dist/)
#
#   quorvex-<version>.tar.gz        the commit's sources (git archive) with
#                                   RELEASE-INFO (the commit, its
#                                   SOURCE_DATE_EPOCH) and DEPENDENCIES.sha256
#                                   (the dependency archives and their sums)
#   quorvex_<version>_amd64.deb     the Debian package
#   libkorvane*_<version>_amd64.deb the library's Debian packages
#                                   (scripts/korvane-debs.sh)
#   Quorvex-<version>-win64.zip     the Windows players' zip
#   Quorvex-<version>-web.zip       the browser build
#   RELEASE-NOTES.md                what the release holds, what changed
#                                   (the changelog), how to check and rebuild it
#   SHA256SUMS                      the sums of all of them
#
# Everything but the dependency prefixes (the machine's cache) is built from
# the tarball itself, unpacked into build/release-work with no git around it:
# what is released is what the tarball builds, and uncommitted changes of the
# checkout are not in it. Run in an unpacked release tarball (no git of its
# own; RELEASE-INFO names the commit), it builds the other artefacts from the
# tarball's files, copied there, and the tarball itself is not among them.
# The build steps are build.sh's (install_missing, phase_packages, jobs,
# package_build, windows_prefix, windows_build and web_build), which it
# sources; sourced itself (by the release notes' test), it only defines the
# functions below.

# The project's version, as project() of the top CMakeLists.txt sets it.
release_version() {
  sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt | head -n 1
}

# The dependency archives (scripts/dependencies.lock), as sha256sum -c reads
# them, in the order of their names.
release_dependency_sums() {
  awk '!/^#/ && NF { print $5 "  " $4 }' scripts/dependencies.lock | LC_ALL=C sort -k 2
}

# A Debian changelog as Markdown: a heading per entry, its items as a list;
# the first entry (this version's) headed "Changes in", the others below
# "Earlier versions".
release_notes() { # changelog
  awk '
    /^[a-z0-9][^ ]* \(/ { version = $2; gsub(/[()]/, "", version); items = ""; next }
    /^  \* / { items = items "- " substr($0, 5) "\n"; next }
    /^    [^ ]/ { sub(/^ +/, ""); items = substr(items, 1, length(items) - 1) " " $0 "\n"; next }
    /^ -- / {
      date = $0; sub(/.*>  /, "", date)
      if (++entries == 1) printf "## Changes in %s (%s)\n\n%s\n", version, date, items
      else {
        if (entries == 2) printf "## Earlier versions\n\n"
        printf "### %s (%s)\n\n%s\n", version, date, items
      }
    }' "$1"
}

# RELEASE-NOTES.md of a release folder: its files with their sizes, the
# changes from the changelog, the library's ABI report when given (a
# Markdown section: scripts/korvane-abi.sh), and how to check and rebuild the
# release. With from-tarball, the release was built in an unpacked source
# tarball, which is its input and not among its files.
release_notes_write() { # dist version commit changelog [abi report] [from-tarball]
  local dist=$1 version=$2 commit=$3 changelog=$4 abi=${5:-} from_tarball=${6:-} f what files
  files=("quorvex-$version.tar.gz" "quorvex_${version}_amd64.deb" "Quorvex-$version-win64.zip"
    "Quorvex-$version-web.zip" $(release_library_debs "$version"))
  [ -z "$from_tarball" ] || files=("${files[@]:1}")
  (
    echo "# Quorvex $version"
    echo
    echo "The release of commit $commit:"
    echo "the game Quorvex and its library korvane, under the MIT licence (LICENSE in the sources,"
    echo "LICENSES/ in the zips, the copyright file of the package)."
    if [ -n "$from_tarball" ]; then
      echo "Built from its source tarball, quorvex-$version.tar.gz, which is not among these files."
    fi
    echo
    echo "## Files"
    echo
    echo "| file | what it is | bytes |"
    echo "|---|---|---|"
    for f in "${files[@]}"; do
      case $f in
      *.tar.gz) what="the sources, with RELEASE-INFO (the commit) and DEPENDENCIES.sha256 (the dependency archives)" ;;
      libkorvane0_*.deb) what="korvane, the library's core: the shared library, for programs built against it" ;;
      libkorvane-gfx0_*.deb) what="korvane-gfx (particles, animation on Allegro 5): the shared library" ;;
      libkorvane-dev_*.deb) what="korvane's core for developers: headers, static library, pkg-config, CMake, the reference" ;;
      libkorvane-gfx-dev_*.deb) what="korvane-gfx for developers: headers, static library, pkg-config, CMake" ;;
      *.deb) what="the Debian package (Debian 12, amd64): \`sudo apt install ./$f\`" ;;
      *win64.zip) what="for 64-bit Windows: unpack anywhere and start Quorvex.exe" ;;
      *web.zip) what="for browsers (WebAssembly): unpack into a folder of a web server" ;;
      esac
      [ -f "$dist/$f" ] || { echo "release: $dist/$f is missing" >&2; exit 1; }
      echo "| \`$f\` | $what | $(stat -c %s "$dist/$f") |"
    done
    echo "| \`SHA256SUMS\` | the SHA-256 of every file here, these notes too | |"
    echo
    release_notes "$changelog"
    [ -z "$abi" ] || cat "$abi"
    echo "## Checking and rebuilding"
    echo
    echo "Check a download in the folder that holds it and SHA256SUMS:"
    echo
    echo "    sha256sum -c SHA256SUMS"
    echo
    echo "The release is reproducible: built again from the same commit on Debian 12, anywhere and"
    echo "at any time, it gives the same bytes. With the dependency archives named in the tarball's"
    echo "DEPENDENCIES.sha256 (found as docs/building.md says):"
    echo
    echo "    git checkout $commit && ./build.sh release"
    echo "    cd dist && sha256sum -c /path/to/the/downloaded/SHA256SUMS"
    echo
    echo "Details: docs/releasing.md in the sources."
  ) >"$dist/RELEASE-NOTES.md.part" || { rm -f "$dist/RELEASE-NOTES.md.part"; return 1; }
  mv "$dist/RELEASE-NOTES.md.part" "$dist/RELEASE-NOTES.md"
}

# The library's Debian packages of a release (scripts/korvane-debs.sh).
release_library_debs() { # version
  local p
  for p in libkorvane0 libkorvane-gfx0 libkorvane-dev libkorvane-gfx-dev; do echo "${p}_$1_amd64.deb"; done
}

# true when the current folder is the top of a git checkout of its own (not
# a tarball unpacked inside some other repository)
release_in_git() {
  [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]
}

release_build() { # dist folder
  local dist=$1 root=$PWD commit version name work src deps_dir= windows_root from_git=
  install_missing $(phase_packages release)
  if release_in_git; then
    from_git=1
    commit=$(git rev-parse --verify HEAD) || { echo "release: no commit to release" >&2; return 1; }
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
      echo "release: the checkout has uncommitted changes; the release is of the last commit, $commit, without them" >&2
    fi
  elif [ -f RELEASE-INFO ]; then
    commit=$(sed -n 's/^COMMIT=//p' RELEASE-INFO)
    echo "release: an unpacked release tarball, of commit $commit: its other artefacts, built from its files"
  else
    echo "release: $root is neither a git checkout nor an unpacked release tarball: no commit to release" >&2
    return 1
  fi
  version=$(release_version)
  [ -n "$version" ] || { echo "release: no version in project() of CMakeLists.txt" >&2; return 1; }
  name=quorvex-$version
  work=$root/build/release-work
  src=$work/$name
  rm -rf "$work" "$dist"
  mkdir -p "$work" "$dist"
  dist=$(cd "$dist" && pwd)

  if [ -n "$from_git" ]; then
    # the sources: modes from one umask whatever git's configuration, the
    # commit's time on every member (git archive's own, the two added files'
    # too, whose paths do not take --prefix), no name or time in the gzip header
    git -c tar.umask=0022 archive --format=tar --prefix="$name/" \
      --add-virtual-file="$name/RELEASE-INFO:COMMIT=$commit
SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH
VERSION=$version
" \
      --add-virtual-file="$name/DEPENDENCIES.sha256:$(release_dependency_sums)
" "$commit" | gzip -9n >"$dist/$name.tar.gz"
    tar -xzf "$dist/$name.tar.gz" -C "$work"
  else
    # the tarball's files as they were unpacked, without what was built here
    mkdir -p "$src"
    tar --exclude=./build --exclude=./dist -cf - . | tar -xf - -C "$src"
  fi

  # the prefixes are the machine's (built once while their stamps hold); the
  # copy builds none, but its scripts find them from the archives found here
  windows_prefix
  deps_dir=$(deps_tool=release && . scripts/deps-common.sh && deps_find_archives && echo "$deps")

  (
    # build.sh's functions take the sources from the current folder
    cd "$src"
    # the tarball builds without git (none is found above it), its date
    # taken from its RELEASE-INFO
    export GIT_CEILING_DIRECTORIES=$work
    SOURCE_DATE_EPOCH=$(unset SOURCE_DATE_EPOCH && bash scripts/source-date-epoch.sh)
    export QUORVEX_DEPS_DIR=$deps_dir
    package_build
    windows_build "$windows_root" build/win -DKORVANE_BUILD_TESTS=OFF
    web_build -DKORVANE_BUILD_TESTS=OFF
  )

  local artefacts=("$src/build/package/quorvex_${version}_amd64.deb"
    "$src/build/win/Quorvex-$version-win64.zip" "$src/build/web/Quorvex-$version-web.zip") a
  for a in $(release_library_debs "$version"); do artefacts+=("$src/build/package/$a"); done
  for a in "${artefacts[@]}"; do
    [ -f "$a" ] || { echo "release: $a was not built" >&2; return 1; }
    cp "$a" "$dist/"
  done
  # the library's ABI against the baseline of LIB/abi/ (docs/library.md)
  bash "$src/scripts/korvane-abi.sh" report "$src/build/package-lib/abi-libs" \
    "$src/build/package-lib/abi-libs/include" "$src/LIB/abi" >"$work/abi.md"
  local built_from=from-tarball
  [ -z "$from_git" ] || built_from=
  release_notes_write "$dist" "$version" "$commit" "$src/build/package/linux/changelog" "$work/abi.md" $built_from
  chmod 0644 "$dist"/*
  (cd "$dist" && LC_ALL=C ls | grep -vx SHA256SUMS | xargs sha256sum >SHA256SUMS)
  echo "Release $version of $commit in $dist:"
  (cd "$dist" && LC_ALL=C ls -l | tail -n +2 && cat SHA256SUMS)
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  release_usage="usage: scripts/release.sh [DIST]  (every artefact of a release into DIST, else dist/)"
  case ${1:-} in
  -h | --help) echo "$release_usage"; exit 0 ;;
  -*) echo "$release_usage" >&2; exit 2 ;;
  esac
  [ $# -le 1 ] || { echo "$release_usage" >&2; exit 2; }
  dist=${1:-dist}
  mkdir -p "$dist"
  dist=$(cd "$dist" && pwd)
  # build.sh's build steps; it changes to the sources' folder, this script's parent
  . "$(dirname "${BASH_SOURCE[0]}")/../build.sh"
  release_build "$dist"
fi
