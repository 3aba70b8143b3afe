#!/usr/bin/env bash
# The core of the scripts that build the game's dependencies from their
# release archives into a prefix (scripts/build-allegro-mingw.sh,
# scripts/build-web-deps.sh). Sourced, never run; the caller sets `root` (the
# project's root), `self` (its own path), `deps_tool` (its name, for
# messages) and `deps_kind` (the cache entries' name) first.
#
# Each prefix is built once per machine while its inputs hold: in the cache
# $QUORVEX_CACHE_DIR (else ${XDG_CACHE_HOME:-$HOME/.cache}/quorvex), as
# KIND-STAMP/, the stamp being a SHA-256 of the archives' sums, both scripts
# and the compilers' versions. An entry is built under a lock (flock, so two
# builds at once on one machine wait for each other), into KIND-STAMP.tmp,
# and renamed only once complete, with a manifest of its files' sums that
# every later use checks: a half-written or damaged entry is rebuilt, never
# used. --prefix DIR (or the caller's variable) builds into DIR instead, the
# same way.
#
#   deps_parse_args ARGS...   reads --deps DIR, --prefix DIR, --jobs N,
#                             --print-prefix, --print-stamp (usage: lines 6
#                             to 14 of the caller); sets `deps`, `prefix`
#                             (empty: the cache), `jobs`
#   deps_find_archives DIR    sets `deps`: DIR when given, else $QUORVEX_DEPS_DIR,
#                             else ../shared/deps beside the root, else beside the
#                             local checkout this clone came from
#   deps_cache_dir            prints the cache's folder
#   deps_require_tools HINT TOOL...
#                             exits with a message (HINT: the packages) unless
#                             every TOOL is found
#   deps_lock NAME...         sets NAME_VERSION, NAME_DIR (the folder the archive
#                             unpacks to), NAME_ARCHIVE, NAME_SHA256 and NAME_URL
#                             from the line NAME of scripts/dependencies.lock
#                             (exits with a message without one)
#   deps_check_archives NAME...
#                             deps_lock NAME..., then exits with a message naming
#                             every missing or wrong archive unless $deps holds
#                             each with its sum
#   deps_begin TOOLS-VERSION  the stamp (printed, then exit, with --print-stamp);
#                             then either exits (the prefix is up to date:
#                             printed with --print-prefix) or holds the
#                             lock and sets `prefix` (the temporary folder to
#                             install into), `work` (sources and builds, removed
#                             at exit), DEPS_OPT_FLAGS and the steps' clock
#   deps_step TEXT            a progress line with the seconds so far
#   deps_run LOGNAME CMD...   runs CMD with its output in $work/LOGNAME.log, whose
#                             end is shown on failure (then exit 1; on a full
#                             disk one line that says so instead)
#   deps_unpack ARCHIVE       unpacks ARCHIVE into $work, as a deps_run step
#   deps_cmake NAME SRC ARGS...
#                             configure (with `deps_cmake_args`), build, install
#   deps_allegro_options OFF... -- ON...
#                             sets `allegro_flags`: -DX=OFF and -DX=ON
#   deps_require_allegro LIB...
#                             exits with a message unless each Allegro library
#                             (allegro, allegro_ttf, ...) was installed, static
#   deps_license NAME FILE... copies licence texts to PREFIX/share/licenses/NAME/
#   deps_done                 completes the prefix: the temporary folder's name
#                             replaced by the final one in its text files, the
#                             stamp and the manifest written, the folder renamed
#
# The compiler flags every dependency is built with are DEPS_OPT_FLAGS, set
# by deps_begin here and nowhere else, so that the two prefixes build the
# same way. The caller's `deps_space_mb` is the room its build takes in the
# cache at its peak (sources, builds and the prefix): deps_begin refuses to
# start on a disk with less free.
#
# A cache that cannot be written (a read-only mount of a prebuilt cache) is
# used as it is when it holds a complete entry, without the lock; otherwise,
# and for a cache folder that is a file or cannot be made, the script stops
# with one line saying what is wrong with the folder.

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "usage: . scripts/deps-common.sh  (sourced by build-allegro-mingw.sh and build-web-deps.sh, not run)" >&2
  exit 2
fi

deps_usage() {
  sed -n '6,14p' "$self" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

deps_parse_args() { # args...
  local dir=
  jobs=$(nproc 2>/dev/null || echo 2)
  deps_print=
  while [ $# -gt 0 ]; do
    case "$1" in
    --deps) [ $# -ge 2 ] || deps_usage; dir=$2; shift 2 ;;
    --prefix) [ $# -ge 2 ] || deps_usage; prefix=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || deps_usage; jobs=$2; shift 2 ;;
    --print-prefix) deps_print=prefix; shift ;;
    --print-stamp) deps_print=stamp; shift ;;
    -h | --help) deps_usage ;;
    *) echo "$deps_tool: unknown argument $1" >&2; deps_usage ;;
    esac
  done
  # with --print-prefix (--print-stamp), standard output carries the prefix's
  # path (its stamp: nothing is built) alone
  if [ -n "$deps_print" ]; then exec 3>&1 1>&2; fi
  deps_find_archives "$dir"
}

deps_find_archives() { # [DIR]
  deps=${1:-${QUORVEX_DEPS_DIR:-$root/../shared/deps}}
  # A clone of a local checkout (a CI clone in a temporary folder, say) has no
  # ../shared/deps of its own: take the archives from beside the checkout it
  # was cloned from. Their sums are checked all the same.
  if [ -z "${1:-}" ] && [ -z "${QUORVEX_DEPS_DIR:-}" ] && [ ! -d "$deps" ]; then
    local origin
    origin=$(git -C "$root" config --get remote.origin.url 2>/dev/null || true)
    origin=${origin#file://}
    case $origin in
    /*) [ -d "$origin/../shared/deps" ] && deps="$origin/../shared/deps" ;;
    esac
  fi
  return 0
}

deps_cache_dir() {
  echo "${QUORVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvex}"
}

deps_require_tools() { # hint tool...
  local hint=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "$deps_tool: $tool not found ($hint)" >&2
      exit 1
    }
  done
}

deps_lock() { # name...
  local lock=$root/scripts/dependencies.lock name key version dir archive sha url
  for name in "$@"; do
    key= url=
    if [ -f "$lock" ]; then
      read -r key version dir archive sha url < <(awk -v n="$name" '$1 == n' "$lock")
    fi
    if [ -z "$url" ]; then
      echo "$deps_tool: $lock has no line for $name (NAME VERSION FOLDER ARCHIVE SHA-256 ADDRESS)" >&2
      exit 1
    fi
    printf -v "${name}_VERSION" %s "$version"
    printf -v "${name}_DIR" %s "$dir"
    printf -v "${name}_ARCHIVE" %s "$archive"
    printf -v "${name}_SHA256" %s "$sha"
    printf -v "${name}_URL" %s "$url"
  done
}

deps_check_archives() { # name...
  local name file sum want url bad=()
  deps_lock "$@"
  deps_sums=
  for name in "$@"; do
    eval "file=\$${name}_ARCHIVE want=\$${name}_SHA256 url=\$${name}_URL"
    deps_sums="$deps_sums $want"
    if [ ! -f "$deps/$file" ]; then
      bad+=("$file: not found")
    elif sum=$(sha256sum "$deps/$file" | cut -d' ' -f1) && [ "$sum" != "$want" ]; then
      bad+=("$file: SHA-256 $sum, not the release's")
    fi
  done
  ((${#bad[@]})) || return 0
  {
    echo "$deps_tool: the dependency archives in $deps are not all there:"
    printf '  %s\n' "${bad[@]}"
    echo "Each is an unmodified release file (the list is DEPENDENCIES.sha256 in a release tarball):"
    for name in "$@"; do
      eval "file=\$${name}_ARCHIVE want=\$${name}_SHA256 url=\$${name}_URL"
      printf '  %s\n    from %s\n    SHA-256 %s\n' "$file" "$url" "$want"
    done
    echo "Put them in one folder and name it with QUORVEX_DEPS_DIR=DIR (or --deps DIR)."
  } >&2
  exit 1
}

# The prefix's path goes into its pkg-config and CMake files and the
# libraries' flags, neither of which can quote a space.
deps_plain_path() { # what path
  case $2 in
  *[[:space:]]*)
    echo "$deps_tool: the $1 $2 has a space in its path, which the libraries' pkg-config files cannot carry: choose another (QUORVEX_CACHE_DIR=DIR, or --prefix DIR)" >&2
    exit 1
    ;;
  esac
}

# Why a file cannot be made in a folder: the system's words, as the shell
# gives them ("Read-only file system", "Permission denied", ...).
deps_write_error() { # file
  local why
  why=$( (: >>"$1") 2>&1) && why="no error"
  echo "${why##*: }"
}

# Makes the folder DIR (what: its name in messages) unless it is there;
# stops with one line when it cannot be.
deps_make_dir() { # what dir
  local why
  if [ -e "$2" ] && [ ! -d "$2" ]; then
    echo "$deps_tool: the $1 $2 is a file, not a folder: remove it or choose another folder (QUORVEX_CACHE_DIR=DIR, or --prefix DIR)" >&2
    exit 1
  fi
  why=$(mkdir -p -- "$2" 2>&1) || {
    echo "$deps_tool: the $1 $2 cannot be made (${why##*: }): choose another folder (QUORVEX_CACHE_DIR=DIR, or --prefix DIR)" >&2
    exit 1
  }
}

# The kilobytes free on the file system of DIR (empty when unknown).
deps_free_kb() { # dir
  df -Pk -- "$1" 2>/dev/null | awk 'NR == 2 { print $4 }'
}

# Stops with one line when the disk of the build is full: after a failed
# step whose log says so, or with (almost) nothing left on it. The EXIT trap
# then removes the partial build, so it does not fill the cache.
deps_stop_if_disk_full() { # log
  local free
  free=$(deps_free_kb "$work")
  if grep -q "No space left on device" "$1" 2>/dev/null || [ "${free:-1024}" -lt 1024 ]; then
    echo "$deps_tool: the disk holding $work is full (${free:-?} KB free): building $deps_final stopped, its partial build removed; free some space or choose another cache (QUORVEX_CACHE_DIR=DIR)" >&2
    exit 1
  fi
}

# true when DIR is a complete prefix of STAMP: its stamp, and every file of
# its manifest with its sum
deps_complete() { # dir stamp
  [ -f "$1/.build-stamp" ] && [ -f "$1/.manifest" ] && [ "$(cat "$1/.build-stamp")" = "$2" ] &&
    (cd "$1" && sha256sum --quiet --strict -c .manifest >/dev/null 2>&1)
}

deps_begin() { # tools-version
  local cache
  deps_stamp=$(
    {
      echo "$deps_sums"
      cat "$self" "$root/scripts/deps-common.sh" | sha256sum
      echo "$1"
    } | sha256sum | cut -d' ' -f1
  )
  if [ "$deps_print" = stamp ]; then
    echo "$deps_stamp" >&3
    exit 0
  fi
  if [ -z "$prefix" ]; then
    cache=$(deps_cache_dir)
    deps_plain_path "cache folder" "$cache"
    deps_make_dir "cache folder" "$cache"
    cache=$(cd "$cache" && pwd)
    prefix=$cache/$deps_kind-$deps_stamp
  else
    deps_plain_path prefix "$prefix"
    deps_make_dir "prefix's folder" "$(dirname "$prefix")"
    prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
  fi
  deps_final=$prefix
  # the lock lives beside the prefix, which it outlives; it is taken before the
  # check, so that a build that is going on is waited for, not repeated
  if ! { exec 9>"$deps_final.lock"; } 2>/dev/null; then
    # a folder that cannot be written: nothing builds there, so a complete
    # entry cannot change while it is used
    local why
    why=$(deps_write_error "$deps_final.lock")
    if deps_complete "$deps_final" "$deps_stamp"; then
      echo "$deps_tool: $deps_final is up to date (its folder cannot be written: $why; used as it is)"
      deps_print_prefix
      exit 0
    fi
    echo "$deps_tool: the folder of $deps_final cannot be written ($why) and holds no complete entry of these inputs: make it writable or choose another (QUORVEX_CACHE_DIR=DIR, or --prefix DIR)" >&2
    exit 1
  fi
  if ! flock -n 9; then
    echo "$deps_tool: waiting for another build of $deps_final"
    flock 9
  fi
  if deps_complete "$deps_final" "$deps_stamp"; then
    echo "$deps_tool: $deps_final is up to date"
    deps_print_prefix
    exit 0
  fi
  if [ -e "$deps_final" ]; then
    echo "$deps_tool: $deps_final is incomplete, damaged or of other inputs: built again"
  fi
  prefix=$deps_final.tmp
  work=$deps_final.work
  rm -rf "$work" "$prefix"
  local free
  free=$(deps_free_kb "$(dirname "$deps_final")")
  if [ -n "$free" ] && [ "$free" -lt $((${deps_space_mb:-0} * 1024)) ]; then
    echo "$deps_tool: the disk of $(dirname "$deps_final") has $((free / 1024)) MB free, and building $deps_final takes about ${deps_space_mb} MB there: free some space or choose another cache (QUORVEX_CACHE_DIR=DIR)" >&2
    exit 1
  fi
  trap 'rm -rf "$work" "$prefix"' EXIT
  mkdir -p "$work" "$prefix" || { deps_stop_if_disk_full /dev/null; exit 1; }
  deps_started=$SECONDS
  # -O2 rather than CMake's -O3: as fast a game, a quicker build. The sources
  # are named from the work folder (the libraries' log lines and assertions
  # carry __FILE__ into the game), so no folder of this machine reaches it.
  DEPS_OPT_FLAGS="-O2 -DNDEBUG -ffile-prefix-map=$work/="
  # One fixed date for whatever the libraries' builds date (not the project's:
  # a prefix serves every commit); their static libraries' members are dated
  # zero by ar's deterministic mode, Debian's default (the reproducibility test
  # compares two builds of each prefix).
  export SOURCE_DATE_EPOCH=1704067200
  # Only the prefix is searched for .pc files, never the host's.
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
  unset PKG_CONFIG_PATH
  deps_cmake_args=(-DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_FLAGS_RELEASE="$DEPS_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELEASE="$DEPS_OPT_FLAGS"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")
}

deps_print_prefix() {
  if [ "$deps_print" = prefix ]; then echo "$deps_final" >&3; fi
}

deps_step() { # text
  echo "== $* ($((SECONDS - deps_started)) s)"
}

deps_run() { # logname cmd...
  local log="$work/$1.log"
  shift
  "$@" >"$log" 2>&1 || {
    deps_stop_if_disk_full "$log"
    tail -n 40 "$log" >&2
    echo "$deps_tool: failed: $*" >&2
    exit 1
  }
}

deps_unpack() { # archive
  deps_run "unpack-$(basename "$1")" tar -xf "$1" -C "$work"
}

deps_cmake() { # name source-dir cmake-args...
  local name=$1 src=$2
  shift 2
  deps_run "$name-configure" ${deps_cmake_wrapper:+"$deps_cmake_wrapper"} cmake -S "$src" \
    -B "$work/$name-build" "${deps_cmake_args[@]}" "$@"
  deps_run "$name-build" cmake --build "$work/$name-build" -j"$jobs"
  deps_run "$name-install" cmake --install "$work/$name-build"
}

deps_allegro_options() { # off... -- on...
  local value=OFF o
  allegro_flags=()
  for o in "$@"; do
    if [ "$o" = -- ]; then value=ON; else allegro_flags+=(-D"$o"=$value); fi
  done
}

deps_require_allegro() { # lib...
  local lib
  # an add-on whose dependency was not found is left out silently by Allegro's build
  for lib in "$@"; do
    [ -f "$prefix/lib/lib$lib-static.a" ] && [ -f "$prefix/lib/pkgconfig/$lib-static-5.pc" ] || {
      echo "$deps_tool: $lib was not built (see $work/allegro-configure.log)" >&2
      grep -i "not found\|warning\|disabl" "$work/allegro-configure.log" | tail -n 30 >&2
      exit 1
    }
  done
}

deps_license() { # name file...
  local name=$1
  shift
  mkdir -p "$prefix/share/licenses/$name"
  cp "$@" "$prefix/share/licenses/$name/"
}

deps_done() {
  local f from to
  # The libraries' pkg-config and CMake files name the folder they were
  # installed into; only text files do (a binary naming it is an error).
  from=$(printf '%s' "$prefix" | sed 's/[][\\.*^$|]/\\&/g')
  to=$(printf '%s' "$deps_final" | sed 's/[\\&|]/\\&/g')
  grep -rlIZF -- "$prefix" "$prefix" | while IFS= read -r -d '' f; do
    sed -i "s|$from|$to|g" "$f"
  done
  if f=$(grep -rlF -- "$prefix" "$prefix"); then
    echo "$deps_tool: these files name the temporary folder $prefix: $f" >&2
    exit 1
  fi
  echo "$deps_stamp" >"$prefix/.build-stamp"
  (cd "$prefix" && find . -type f ! -name .manifest -print0 | LC_ALL=C sort -z |
    xargs -0 sha256sum >.manifest)
  rm -rf "$deps_final"
  mv "$prefix" "$deps_final"
  deps_step "installed in $deps_final"
  deps_print_prefix
}
