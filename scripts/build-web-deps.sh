#!/usr/bin/env bash
# Builds the libraries the game needs in a browser as static WebAssembly
# libraries, with Debian's emscripten, from their unmodified release archives,
# into one prefix that the game's emcmake build takes as ALLEGRO_ROOT:
#
#   scripts/build-web-deps.sh [--deps DIR] [--prefix DIR] [--jobs N] [--print-prefix | --print-stamp]
#
#   --deps DIR      folder holding the archives of dependencies.lock ($QUORVEX_DEPS_DIR,
#                   else ../shared/deps beside the project's root, or beside the local
#                   checkout this one was cloned from)
#   --prefix DIR    where to install ($QUORVEX_WEB_PREFIX, else the machine's cache)
#   --jobs N        parallel compile jobs (default: the number of cores)
#   --print-prefix  the prefix's path on standard output, the progress on standard error
#   (--print-stamp prints the stamp that names the prefix's inputs, and builds nothing)
#
# zlib, libpng, SDL2, FreeType, then Allegro 5 through its SDL2 backend (the
# only one it has for emscripten). emscripten's own "ports" are of no use:
# Debian's emscripten keeps its cache frozen and there is no network. The
# archives (scripts/dependencies.lock) are checked against their SHA-256 sums; the prefix is built once
# per machine while the archives, these scripts and emscripten stay the same
# (scripts/deps-common.sh). The licence texts a distribution of the game has
# to carry go to share/licenses/ in the prefix.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
self="$here/$(basename "${BASH_SOURCE[0]}")"
deps_tool=build-web-deps.sh
deps_kind=web-deps
# shellcheck source=scripts/deps-common.sh
. "$here/deps-common.sh"

prefix=${QUORVEX_WEB_PREFIX:-}
# the room the build takes at its peak, twice the 150 MB measured
deps_space_mb=300
deps_parse_args "$@"
deps_require_tools "Debian: emscripten, nodejs, cmake, make" emcc emcmake emconfigure emmake emar node \
  cmake make sha256sum tar flock
deps_check_archives ZLIB PNG SDL FREETYPE ALLEGRO
deps_begin "$(emcc --version 2>/dev/null | head -n 1)"

# emcc needs acorn and friends from Debian's node modules
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
export CFLAGS="$DEPS_OPT_FLAGS" CXXFLAGS="$DEPS_OPT_FLAGS"
# emscripten's toolchain searches nothing but its sysroot and the prefix
deps_cmake_args+=(-DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF)
deps_cmake_wrapper=emcmake

deps_step "zlib $ZLIB_VERSION"
deps_unpack "$deps/$ZLIB_ARCHIVE"
# its CMake build wants a win32/zlib1.rc that Debian's repacked source lacks
(
  cd "$work/$ZLIB_DIR"
  deps_run zlib-configure emconfigure ./configure --static --prefix="$prefix"
  deps_run zlib-build emmake make -j"$jobs" libz.a
  deps_run zlib-install emmake make install
)

deps_step "libpng $PNG_VERSION"
deps_unpack "$deps/$PNG_ARCHIVE"
# the toolchain calls itself x86: no SIMD code for a wasm target
deps_cmake libpng "$work/$PNG_DIR" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$prefix"

deps_step "SDL $SDL_VERSION"
deps_unpack "$deps/$SDL_ARCHIVE"
deps_cmake sdl "$work/$SDL_DIR" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_THREADS=OFF -DSDL2_DISABLE_SDL2MAIN=ON

deps_step "FreeType $FREETYPE_VERSION"
deps_unpack "$deps/$FREETYPE_ARCHIVE"
deps_cmake freetype "$work/$FREETYPE_DIR" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

deps_step "Allegro $ALLEGRO_VERSION"
deps_unpack "$deps/$ALLEGRO_ARCHIVE"
# a blocking al_wait_for_event sleeps (under ASYNCIFY) instead of waiting
# on a thread the browser does not have
deps_allegro_options WANT_EXAMPLES WANT_DEMO WANT_TESTS WANT_DOCS WANT_IMAGE_JPG \
  WANT_IMAGE_FREEIMAGE WANT_IMAGE_WEBP WANT_COLOR WANT_MEMFILE WANT_PHYSFS WANT_VIDEO WANT_FLAC \
  WANT_VORBIS WANT_OPUS WANT_DUMB WANT_OPENMPT WANT_MP3 WANT_OPENAL WANT_PYTHON_WRAPPER \
  WANT_LUAJIT WANT_MONOLITH WANT_ACODEC_DYNAMIC_LOAD WANT_ALLOW_SSE WANT_NATIVE_DIALOG SHARED -- \
  ALLEGRO_SDL WANT_WAIT_EVENT_SLEEP WANT_OPENGL WANT_SHADERS_GL WANT_FONT WANT_TTF \
  WANT_PRIMITIVES WANT_IMAGE WANT_IMAGE_PNG WANT_AUDIO WANT_ACODEC
deps_cmake allegro "$work/$ALLEGRO_DIR" "${allegro_flags[@]}" \
  -DSDL2_INCLUDE_DIR="$prefix/include/SDL2" -DSDL2_LIBRARY="$prefix/lib/libSDL2.a" \
  -DFREETYPE_ZLIB=OFF -DFREETYPE_BZIP2=OFF -DFREETYPE_PNG=OFF -DFREETYPE_HARFBUZZ=OFF
deps_require_allegro allegro allegro_primitives allegro_image allegro_font allegro_ttf allegro_audio allegro_acodec

deps_license allegro "$work/$ALLEGRO_DIR/LICENSE.txt"
deps_license sdl2 "$work/$SDL_DIR/LICENSE.txt"
deps_license freetype "$work/$FREETYPE_DIR/LICENSE.TXT" "$work/$FREETYPE_DIR/docs/FTL.TXT"
deps_license zlib "$work/$ZLIB_DIR/README"
deps_license libpng "$work/$PNG_DIR/LICENSE"
deps_done
