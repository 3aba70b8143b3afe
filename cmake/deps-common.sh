# Shared part of the scripts that build the game's dependencies from their
# release archives into a prefix under build/ (cmake/build-allegro-mingw.sh,
# cmake/build-web-deps.sh). Sourced, never run; the caller sets `root` (the
# project's root) and `deps_tool` (its own name, for messages) first.
#
#   deps_parse_args ARGS...   reads --deps DIR, --prefix DIR, --jobs N (the usage is
#                             lines 6 to 12 of the caller's header, `self`); sets
#                             `deps` (deps_find_archives), `prefix` (default: its
#                             value before the call) and `jobs` (default: the cores)
#   deps_find_archives DIR    sets `deps`: DIR when given, else $QUORVEX_DEPS_DIR,
#                             else ../shared/deps beside the root, else beside the
#                             local checkout this clone came from
#   deps_check_archive FILE SHA256
#                             exits with a message unless $deps/FILE has that sum
#   deps_up_to_date PREFIX STAMP
#                             true (and says so) when PREFIX was built with STAMP
#   deps_fresh_work PREFIX    empties PREFIX, sets `work` (PREFIX.work, removed at
#                             exit) and DEPS_OPT_FLAGS
#   deps_run LOGNAME CMD...   runs CMD with its output in $work/LOGNAME.log, whose
#                             end is shown on failure (then exit 1)
#   deps_require_allegro LIB...
#                             exits with a message unless each Allegro library
#                             (allegro, allegro_ttf, ...) was installed, static
#   deps_license NAME FILE... copies licence texts to PREFIX/share/licenses/NAME/
#   deps_done STAMP           records STAMP in the prefix: the build is complete
#
# The compiler flags every dependency is built with are DEPS_OPT_FLAGS, set
# by deps_fresh_work here and nowhere else, so that the two prefixes build the
# same way.

deps_usage() {
  sed -n '6,12p' "$self" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

deps_parse_args() { # args...
  local dir=
  jobs=$(nproc 2>/dev/null || echo 2)
  while [ $# -gt 0 ]; do
    case "$1" in
    --deps) [ $# -ge 2 ] || deps_usage; dir=$2; shift 2 ;;
    --prefix) [ $# -ge 2 ] || deps_usage; prefix=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || deps_usage; jobs=$2; shift 2 ;;
    -h | --help) deps_usage ;;
    *) echo "$deps_tool: unknown argument $1" >&2; deps_usage ;;
    esac
  done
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

deps_check_archive() { # file sum
  local path="$deps/$1" sum
  if [ ! -f "$path" ]; then
    echo "$deps_tool: $path not found (the release archive $1; --deps DIR or QUORVEX_DEPS_DIR names the folder holding it)" >&2
    exit 1
  fi
  sum=$(sha256sum "$path" | cut -d' ' -f1)
  if [ "$sum" != "$2" ]; then
    echo "$deps_tool: $path has SHA-256 $sum, expected $2" >&2
    exit 1
  fi
}

deps_up_to_date() { # prefix stamp
  if [ -f "$1/.build-stamp" ] && [ "$(cat "$1/.build-stamp")" = "$2" ]; then
    echo "$deps_tool: $1 is up to date"
    return 0
  fi
  return 1
}

deps_fresh_work() { # prefix
  work="$1.work"
  rm -rf "$work" "$1"
  mkdir -p "$work" "$1"
  trap 'rm -rf "$work"' EXIT
  # -O2 rather than CMake's -O3: as fast a game, a quicker build. The sources
  # are named from the work folder (the libraries' log lines and assertions
  # carry __FILE__ into the game), so no folder of this machine reaches it.
  DEPS_OPT_FLAGS="-O2 -DNDEBUG -ffile-prefix-map=$work/="
  # One fixed date for whatever the libraries' builds date (not the project's:
  # a prefix serves every commit); their static libraries' members are dated
  # zero by ar's deterministic mode, Debian's default (the reproducibility test
  # compares two builds of the Allegro prefix).
  export SOURCE_DATE_EPOCH=1704067200
}

deps_run() { # logname cmd...
  local log="$work/$1.log"
  shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "$deps_tool: failed: $*" >&2; exit 1; }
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

deps_done() { # stamp
  echo "$1" >"$prefix/.build-stamp"
}
