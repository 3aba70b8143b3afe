#!/usr/bin/env bash
# Builds the libraries the game needs in a browser as static WebAssembly
# libraries, with Debian's emscripten, from their unmodified release archives,
# into one prefix that the game's emcmake build takes as ALLEGRO_ROOT:
#
#   cmake/build-web-deps.sh [--deps DIR] [--prefix DIR] [--jobs N]
#
#   --deps DIR    folder holding the release archives listed below ($QUORVEX_DEPS_DIR,
#                 else ../shared/deps beside the project's root, or beside the local
#                 checkout this one was cloned from)
#   --prefix DIR  where to install ($QUORVEX_WEB_PREFIX, else build/web-deps)
#   --jobs N      parallel compile jobs (default: the number of cores)
#
# zlib, libpng, SDL2, FreeType, then Allegro 5 through its SDL2 backend (the
# only one it has for emscripten). emscripten's own "ports" are of no use:
# Debian's emscripten keeps its cache frozen and there is no network. The
# archives are checked against their SHA-256 sums; the build is skipped when
# the prefix was built from the same archives, the same scripts and the same
# emscripten (a stamp in the prefix). The licence texts a distribution of the
# game has to carry go to share/licenses/ in the prefix.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
self="$here/$(basename "${BASH_SOURCE[0]}")"
deps_tool=build-web-deps.sh
# shellcheck source=cmake/deps-common.sh
. "$here/deps-common.sh"

ZLIB_ARCHIVE=zlib_1.2.13.dfsg.orig.tar.bz2
ZLIB_SHA256=71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1
PNG_ARCHIVE=libpng1.6_1.6.39.orig.tar.gz
PNG_SHA256=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
SDL_ARCHIVE=libsdl2_2.26.5+dfsg.orig.tar.gz
SDL_SHA256=b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3
FREETYPE_ARCHIVE=freetype-2.14.3.tar.gz
FREETYPE_SHA256=d87cfb3cec3d38e0ae6ebc9bb5b9766919fe5146a564d0fbd3383cdafd94995f
ALLEGRO_ARCHIVE=allegro-5.2.11.3.tar.gz
ALLEGRO_SHA256=ca58c70b9e8846d255f96b2dba6ee535e8d21859836f2d78c9dbe2b391737c5f

prefix=${QUORVEX_WEB_PREFIX:-$root/build/web-deps}
deps_parse_args "$@"

for tool in emcc emcmake emconfigure emmake emar node cmake make sha256sum tar; do
  command -v "$tool" >/dev/null || {
    echo "$deps_tool: $tool not found (Debian: emscripten, nodejs, cmake, make)" >&2
    exit 1
  }
done

deps_check_archive "$ZLIB_ARCHIVE" "$ZLIB_SHA256"
deps_check_archive "$PNG_ARCHIVE" "$PNG_SHA256"
deps_check_archive "$SDL_ARCHIVE" "$SDL_SHA256"
deps_check_archive "$FREETYPE_ARCHIVE" "$FREETYPE_SHA256"
deps_check_archive "$ALLEGRO_ARCHIVE" "$ALLEGRO_SHA256"

# Everything the result depends on; the same stamp means the same prefix.
stamp=$(
  {
    echo "$ZLIB_SHA256 $PNG_SHA256 $SDL_SHA256 $FREETYPE_SHA256 $ALLEGRO_SHA256"
    cat "$self" "$here/deps-common.sh" | sha256sum
    emcc --version 2>/dev/null | head -n 1
  } | sha256sum | cut -d' ' -f1
)
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
deps_up_to_date "$prefix" "$stamp" && exit 0

started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }
deps_fresh_work "$prefix"

# emcc needs acorn and friends from Debian's node modules
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# Only the prefix is searched besides emscripten's sysroot: never the host's
# libraries or .pc files.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH
export CFLAGS="$DEPS_OPT_FLAGS" CXXFLAGS="$DEPS_OPT_FLAGS"
common=(-DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS_RELEASE="$DEPS_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELEASE="$DEPS_OPT_FLAGS"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DBUILD_SHARED_LIBS=OFF)
cmake_build() { # name source-dir cmake-args...
  local name=$1 src=$2
  shift 2
  deps_run "$name-configure" emcmake cmake -S "$src" -B "$work/$name-build" "${common[@]}" "$@"
  deps_run "$name-build" cmake --build "$work/$name-build" -j"$jobs"
  deps_run "$name-install" cmake --install "$work/$name-build"
}

step "zlib 1.2.13"
tar -xjf "$deps/$ZLIB_ARCHIVE" -C "$work"
# its CMake build wants a win32/zlib1.rc that Debian's repacked source lacks
(
  cd "$work/zlib-1.2.13.dfsg"
  deps_run zlib-configure emconfigure ./configure --static --prefix="$prefix"
  deps_run zlib-build emmake make -j"$jobs" libz.a
  deps_run zlib-install emmake make install
)

step "libpng 1.6.39"
tar -xzf "$deps/$PNG_ARCHIVE" -C "$work"
# the toolchain calls itself x86: no SIMD code for a wasm target
cmake_build libpng "$work/libpng-1.6.39" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$prefix"

step "SDL 2.26.5"
tar -xzf "$deps/$SDL_ARCHIVE" -C "$work"
cmake_build sdl "$work/SDL2-2.26.5" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_THREADS=OFF -DSDL2_DISABLE_SDL2MAIN=ON

step "FreeType 2.14.3"
tar -xzf "$deps/$FREETYPE_ARCHIVE" -C "$work"
cmake_build freetype "$work/freetype-2.14.3" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

step "Allegro 5.2.11.3"
tar -xzf "$deps/$ALLEGRO_ARCHIVE" -C "$work"
off=(WANT_EXAMPLES WANT_DEMO WANT_TESTS WANT_DOCS WANT_IMAGE_JPG WANT_IMAGE_FREEIMAGE
  WANT_IMAGE_WEBP WANT_COLOR WANT_MEMFILE WANT_PHYSFS WANT_VIDEO WANT_FLAC WANT_VORBIS WANT_OPUS
  WANT_DUMB WANT_OPENMPT WANT_MP3 WANT_OPENAL WANT_PYTHON_WRAPPER WANT_LUAJIT WANT_MONOLITH
  WANT_ACODEC_DYNAMIC_LOAD WANT_ALLOW_SSE WANT_NATIVE_DIALOG SHARED)
# a blocking al_wait_for_event sleeps (under ASYNCIFY) instead of waiting
# on a thread the browser does not have
on=(ALLEGRO_SDL WANT_WAIT_EVENT_SLEEP WANT_OPENGL WANT_SHADERS_GL WANT_FONT WANT_TTF
  WANT_PRIMITIVES WANT_IMAGE WANT_IMAGE_PNG WANT_AUDIO WANT_ACODEC)
flags=()
for o in "${off[@]}"; do flags+=(-D"$o"=OFF); done
for o in "${on[@]}"; do flags+=(-D"$o"=ON); done
cmake_build allegro "$work/allegro-5.2.11.3" "${flags[@]}" \
  -DSDL2_INCLUDE_DIR="$prefix/include/SDL2" -DSDL2_LIBRARY="$prefix/lib/libSDL2.a" \
  -DFREETYPE_ZLIB=OFF -DFREETYPE_BZIP2=OFF -DFREETYPE_PNG=OFF -DFREETYPE_HARFBUZZ=OFF
deps_require_allegro allegro allegro_primitives allegro_image allegro_font allegro_ttf allegro_audio allegro_acodec

deps_license allegro "$work/allegro-5.2.11.3/LICENSE.txt"
deps_license sdl2 "$work/SDL2-2.26.5/LICENSE.txt"
deps_license freetype "$work/freetype-2.14.3/LICENSE.TXT" "$work/freetype-2.14.3/docs/FTL.TXT"
deps_license zlib "$work/zlib-1.2.13.dfsg/README"
deps_license libpng "$work/libpng-1.6.39/LICENSE"
deps_done "$stamp"
step "zlib, libpng, SDL2, FreeType and Allegro for WebAssembly installed in $prefix"
