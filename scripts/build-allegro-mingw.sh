#!/usr/bin/env bash
# Builds FreeType and Allegro 5 as static libraries for 64-bit Windows with
# Debian's mingw-w64 (-posix) compilers, from their unmodified release
# archives, into a prefix that the game's cross build takes as ALLEGRO_ROOT:
#
#   scripts/build-allegro-mingw.sh [--deps DIR] [--prefix DIR] [--jobs N] [--print-prefix | --print-stamp]
#
#   --deps DIR      folder holding the Allegro and FreeType archives of dependencies.lock
#                   ($QUORVEX_DEPS_DIR, else ../shared/deps beside the project's root,
#                   or beside the local checkout this one was cloned from)
#   --prefix DIR    where to install ($QUORVEX_ALLEGRO_PREFIX, else the machine's cache)
#   --jobs N        parallel compile jobs (default: the number of cores)
#   --print-prefix  the prefix's path on standard output, the progress on standard error
#   (--print-stamp prints the stamp that names the prefix's inputs, and builds nothing)
#
# The archives, their sums and addresses are those of scripts/dependencies.lock;
# each is checked against its SHA-256 sum before use. The prefix
# is built once per machine while the archives, these scripts and the
# compilers stay the same (scripts/deps-common.sh says where and how). It also
# receives the two libraries' licence texts in share/licenses/, which a
# binary distribution has to carry.
#
# Allegro gets what the game uses: OpenGL display, primitives, image (the
# Windows GDI+ loader only, so no PNG or JPEG libraries), font, ttf
# (FreeType without zlib, bzip2, PNG, HarfBuzz or Brotli), native dialog,
# audio (DirectSound) and acodec without optional codecs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
self="$here/$(basename "${BASH_SOURCE[0]}")"
deps_tool=build-allegro-mingw.sh
deps_kind=allegro-mingw
# shellcheck source=scripts/deps-common.sh
. "$here/deps-common.sh"

TRIPLE=x86_64-w64-mingw32
CC=$TRIPLE-gcc-posix
CXX=$TRIPLE-g++-posix

prefix=${QUORVEX_ALLEGRO_PREFIX:-}
# the room the build takes at its peak, twice the 46 MB measured
deps_space_mb=100
deps_parse_args "$@"
deps_require_tools "Debian: g++-mingw-w64-x86-64, cmake" "$CC" "$CXX" "$TRIPLE-windres" cmake sha256sum tar flock
deps_check_archives FREETYPE ALLEGRO
deps_begin "$("$CC" --version | head -n 1) $("$CXX" --version | head -n 1) $("$CC" -dumpmachine)"

# Only the target's own tree and the prefix are searched, never the host's
# libraries (a host FreeType or Allegro must not be picked up).
cat >"$work/toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLE "$prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
deps_cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake")

deps_step "FreeType $FREETYPE_VERSION"
deps_unpack "$deps/$FREETYPE_ARCHIVE"
deps_cmake freetype "$work/$FREETYPE_DIR" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

deps_step "Allegro $ALLEGRO_VERSION"
deps_unpack "$deps/$ALLEGRO_ARCHIVE"
deps_allegro_options WANT_EXAMPLES WANT_DEMO WANT_TESTS WANT_DOCS WANT_D3D WANT_SHADERS_D3D \
  WANT_IMAGE_JPG WANT_IMAGE_PNG WANT_IMAGE_FREEIMAGE WANT_IMAGE_WEBP WANT_COLOR WANT_MEMFILE \
  WANT_PHYSFS WANT_VIDEO WANT_FLAC WANT_VORBIS WANT_OPUS WANT_DUMB WANT_OPENMPT WANT_MP3 \
  WANT_OPENAL WANT_PYTHON_WRAPPER WANT_LUAJIT WANT_MONOLITH WANT_ACODEC_DYNAMIC_LOAD SHARED -- \
  WANT_OPENGL WANT_SHADERS_GL WANT_FONT WANT_TTF WANT_PRIMITIVES WANT_IMAGE \
  WANT_NATIVE_IMAGE_LOADER WANT_NATIVE_DIALOG WANT_AUDIO WANT_DSOUND
deps_cmake allegro "$work/$ALLEGRO_DIR" "${allegro_flags[@]}" \
  -DFREETYPE_ZLIB=OFF -DFREETYPE_BZIP2=OFF -DFREETYPE_PNG=OFF -DFREETYPE_HARFBUZZ=OFF
deps_require_allegro allegro allegro_primitives allegro_image allegro_font allegro_ttf allegro_dialog allegro_audio allegro_acodec

deps_license allegro "$work/$ALLEGRO_DIR/LICENSE.txt"
deps_license freetype "$work/$FREETYPE_DIR/LICENSE.TXT" "$work/$FREETYPE_DIR/docs/FTL.TXT"
deps_done
