#!/usr/bin/env bash
# Builds the libraries the game needs in a browser as static WebAssembly
# libraries, with Debian's emscripten, from their unmodified release archives,
# into one prefix that the game's emcmake build takes as ALLEGRO_ROOT:
#
#   scripts/build-web-deps.sh [--deps DIR] [--prefix DIR] [--jobs N] [--print-prefix | --print-stamp]
#
#   --deps DIR      folder holding the release archives listed below ($QUORVEX_DEPS_DIR,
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
# archives are checked against their SHA-256 sums; the prefix is built once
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

ZLIB_ARCHIVE=zlib_1.2.13.dfsg.orig.tar.bz2
ZLIB_SHA256=71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1
ZLIB_URL=https://deb.debian.org/debian/pool/main/z/zlib/zlib_1.2.13.dfsg.orig.tar.bz2
PNG_ARCHIVE=libpng1.6_1.6.39.orig.tar.gz
PNG_SHA256=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
PNG_URL=https://deb.debian.org/debian/pool/main/libp/libpng1.6/libpng1.6_1.6.39.orig.tar.gz
SDL_ARCHIVE=libsdl2_2.26.5+dfsg.orig.tar.gz
SDL_SHA256=b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3
SDL_URL=https://deb.debian.org/debian/pool/main/libs/libsdl2/libsdl2_2.26.5+dfsg.orig.tar.gz
FREETYPE_ARCHIVE=freetype-2.14.3.tar.gz
FREETYPE_SHA256=d87cfb3cec3d38e0ae6ebc9bb5b9766919fe5146a564d0fbd3383cdafd94995f
FREETYPE_URL=https://download.savannah.gnu.org/releases/freetype/freetype-2.14.3.tar.gz
ALLEGRO_ARCHIVE=allegro-5.2.11.3.tar.gz
ALLEGRO_SHA256=ca58c70b9e8846d255f96b2dba6ee535e8d21859836f2d78c9dbe2b391737c5f
ALLEGRO_URL=https://github.com/liballeg/allegro5/releases/download/5.2.11.3/allegro-5.2.11.3.tar.gz

prefix=${QUORVEX_WEB_PREFIX:-}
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

deps_step "zlib 1.2.13"
tar -xjf "$deps/$ZLIB_ARCHIVE" -C "$work"
# its CMake build wants a win32/zlib1.rc that Debian's repacked source lacks
(
  cd "$work/zlib-1.2.13.dfsg"
  deps_run zlib-configure emconfigure ./configure --static --prefix="$prefix"
  deps_run zlib-build emmake make -j"$jobs" libz.a
  deps_run zlib-install emmake make install
)

deps_step "libpng 1.6.39"
tar -xzf "$deps/$PNG_ARCHIVE" -C "$work"
# the toolchain calls itself x86: no SIMD code for a wasm target
deps_cmake libpng "$work/libpng-1.6.39" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$prefix"

deps_step "SDL 2.26.5"
tar -xzf "$deps/$SDL_ARCHIVE" -C "$work"
deps_cmake sdl "$work/SDL2-2.26.5" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_THREADS=OFF -DSDL2_DISABLE_SDL2MAIN=ON

deps_step "FreeType 2.14.3"
tar -xzf "$deps/$FREETYPE_ARCHIVE" -C "$work"
deps_cmake freetype "$work/freetype-2.14.3" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

deps_step "Allegro 5.2.11.3"
tar -xzf "$deps/$ALLEGRO_ARCHIVE" -C "$work"
# a blocking al_wait_for_event sleeps (under ASYNCIFY) instead of waiting
# on a thread the browser does not have
deps_allegro_options WANT_EXAMPLES WANT_DEMO WANT_TESTS WANT_DOCS WANT_IMAGE_JPG \
  WANT_IMAGE_FREEIMAGE WANT_IMAGE_WEBP WANT_COLOR WANT_MEMFILE WANT_PHYSFS WANT_VIDEO WANT_FLAC \
  WANT_VORBIS WANT_OPUS WANT_DUMB WANT_OPENMPT WANT_MP3 WANT_OPENAL WANT_PYTHON_WRAPPER \
  WANT_LUAJIT WANT_MONOLITH WANT_ACODEC_DYNAMIC_LOAD WANT_ALLOW_SSE WANT_NATIVE_DIALOG SHARED -- \
  ALLEGRO_SDL WANT_WAIT_EVENT_SLEEP WANT_OPENGL WANT_SHADERS_GL WANT_FONT WANT_TTF \
  WANT_PRIMITIVES WANT_IMAGE WANT_IMAGE_PNG WANT_AUDIO WANT_ACODEC
deps_cmake allegro "$work/allegro-5.2.11.3" "${allegro_flags[@]}" \
  -DSDL2_INCLUDE_DIR="$prefix/include/SDL2" -DSDL2_LIBRARY="$prefix/lib/libSDL2.a" \
  -DFREETYPE_ZLIB=OFF -DFREETYPE_BZIP2=OFF -DFREETYPE_PNG=OFF -DFREETYPE_HARFBUZZ=OFF
deps_require_allegro allegro allegro_primitives allegro_image allegro_font allegro_ttf allegro_audio allegro_acodec

deps_license allegro "$work/allegro-5.2.11.3/LICENSE.txt"
deps_license sdl2 "$work/SDL2-2.26.5/LICENSE.txt"
deps_license freetype "$work/freetype-2.14.3/LICENSE.TXT" "$work/freetype-2.14.3/docs/FTL.TXT"
deps_license zlib "$work/zlib-1.2.13.dfsg/README"
deps_license libpng "$work/libpng-1.6.39/LICENSE"
deps_done
