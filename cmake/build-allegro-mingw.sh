#!/usr/bin/env bash
# Builds FreeType and Allegro 5 as static libraries for 64-bit Windows with
# Debian's mingw-w64 (-posix) compilers, from their unmodified release
# archives, into a prefix that the game's cross build takes as ALLEGRO_ROOT:
#
#   cmake/build-allegro-mingw.sh [--deps DIR] [--prefix DIR] [--jobs N]
#
#   --deps DIR    folder holding allegro-5.2.11.3.tar.gz and freetype-2.14.3.tar.gz
#                 ($QUORVEX_DEPS_DIR, else ../shared/deps beside the project's root,
#                 or beside the local checkout this one was cloned from)
#   --prefix DIR  where to install ($QUORVEX_ALLEGRO_PREFIX, else build/allegro-mingw)
#   --jobs N      parallel compile jobs (default: the number of cores)
#
# The archives are checked against their SHA-256 sums before use. The build
# is skipped when the prefix was built from the same archives, the same
# version of this script and the same compilers (a stamp in the prefix
# records them). The prefix also receives the two libraries' licence texts in
# share/licenses/, which a binary distribution has to carry.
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
# shellcheck source=cmake/deps-common.sh
. "$here/deps-common.sh"

ALLEGRO_ARCHIVE=allegro-5.2.11.3.tar.gz
ALLEGRO_SHA256=ca58c70b9e8846d255f96b2dba6ee535e8d21859836f2d78c9dbe2b391737c5f
FREETYPE_ARCHIVE=freetype-2.14.3.tar.gz
FREETYPE_SHA256=d87cfb3cec3d38e0ae6ebc9bb5b9766919fe5146a564d0fbd3383cdafd94995f
TRIPLE=x86_64-w64-mingw32
CC=$TRIPLE-gcc-posix
CXX=$TRIPLE-g++-posix

prefix=${QUORVEX_ALLEGRO_PREFIX:-$root/build/allegro-mingw}
deps_parse_args "$@"

for tool in "$CC" "$CXX" "$TRIPLE-windres" cmake sha256sum tar; do
  command -v "$tool" >/dev/null || {
    echo "$deps_tool: $tool not found (Debian: g++-mingw-w64-x86-64, cmake)" >&2
    exit 1
  }
done

deps_check_archive "$ALLEGRO_ARCHIVE" "$ALLEGRO_SHA256"
deps_check_archive "$FREETYPE_ARCHIVE" "$FREETYPE_SHA256"

# Everything the result depends on; the same stamp means the same prefix.
stamp=$(
  {
    echo "$ALLEGRO_SHA256 $FREETYPE_SHA256"
    cat "$self" "$here/deps-common.sh" | sha256sum
    "$CC" --version | head -n 1
    "$CXX" --version | head -n 1
    "$CC" -dumpmachine
  } | sha256sum | cut -d' ' -f1
)
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
deps_up_to_date "$prefix" "$stamp" && exit 0

started=$SECONDS
deps_fresh_work "$prefix"

# Only the target's own tree and the prefix are searched, never the host's
# libraries (a host FreeType or Allegro must not be picked up).
cat >"$work/toolchain.cmake" <<EOF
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
EOF
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH

common=(-DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS_RELEASE="$DEPS_OPT_FLAGS" -DCMAKE_CXX_FLAGS_RELEASE="$DEPS_OPT_FLAGS"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

step() { echo "== $* ($((SECONDS - started)) s)"; }

step "FreeType 2.14.3"
tar -xzf "$deps/$FREETYPE_ARCHIVE" -C "$work"
deps_run freetype-configure cmake -S "$work/freetype-2.14.3" -B "$work/freetype-build" "${common[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
deps_run freetype-build cmake --build "$work/freetype-build" -j"$jobs"
deps_run freetype-install cmake --install "$work/freetype-build"

step "Allegro 5.2.11.3"
tar -xzf "$deps/$ALLEGRO_ARCHIVE" -C "$work"
off=(WANT_EXAMPLES WANT_DEMO WANT_TESTS WANT_DOCS WANT_D3D WANT_SHADERS_D3D WANT_IMAGE_JPG
  WANT_IMAGE_PNG WANT_IMAGE_FREEIMAGE WANT_IMAGE_WEBP WANT_COLOR WANT_MEMFILE WANT_PHYSFS
  WANT_VIDEO WANT_FLAC WANT_VORBIS WANT_OPUS WANT_DUMB WANT_OPENMPT WANT_MP3 WANT_OPENAL
  WANT_PYTHON_WRAPPER WANT_LUAJIT WANT_MONOLITH WANT_ACODEC_DYNAMIC_LOAD SHARED)
on=(WANT_OPENGL WANT_SHADERS_GL WANT_FONT WANT_TTF WANT_PRIMITIVES WANT_IMAGE
  WANT_NATIVE_IMAGE_LOADER WANT_NATIVE_DIALOG WANT_AUDIO WANT_DSOUND)
flags=()
for o in "${off[@]}"; do flags+=(-D"$o"=OFF); done
for o in "${on[@]}"; do flags+=(-D"$o"=ON); done
deps_run allegro-configure cmake -S "$work/allegro-5.2.11.3" -B "$work/allegro-build" "${common[@]}" \
  "${flags[@]}" -DFREETYPE_ZLIB=OFF -DFREETYPE_BZIP2=OFF -DFREETYPE_PNG=OFF -DFREETYPE_HARFBUZZ=OFF
step "Allegro configured"
deps_run allegro-build cmake --build "$work/allegro-build" -j"$jobs"
deps_run allegro-install cmake --install "$work/allegro-build"
deps_require_allegro allegro allegro_primitives allegro_image allegro_font allegro_ttf allegro_dialog allegro_audio allegro_acodec

deps_license allegro "$work/allegro-5.2.11.3/LICENSE.txt"
deps_license freetype "$work/freetype-2.14.3/LICENSE.TXT" "$work/freetype-2.14.3/docs/FTL.TXT"
deps_done "$stamp"
step "Allegro and FreeType for mingw-w64 installed in $prefix"
