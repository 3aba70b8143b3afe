# Settings of the WebAssembly build (emscripten), read by the top-level
# CMakeLists.txt before it looks for Allegro:
#
#   emcmake cmake -S . -B build/web -DALLEGRO_ROOT="$(scripts/build-web-deps.sh --print-prefix)"
#
# ALLEGRO_ROOT is the prefix of scripts/build-web-deps.sh (Allegro, SDL2,
# FreeType, libpng, zlib, all static; cmake/allegro-pkgconfig.cmake reads
# it). emscripten's toolchain searches only its own sysroot, and pkg-config
# would find the host's Allegro: both see the prefix alone, and pkg-config
# reports the static libraries' private flags, where SDL2, png, zlib and
# freetype appear.
if(ALLEGRO_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ALLEGRO_ROOT}")
  set(ENV{PKG_CONFIG_LIBDIR} "${ALLEGRO_ROOT}/lib/pkgconfig")
else()
  message(STATUS "No ALLEGRO_ROOT: the web build has only the library and its tests")
  set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_BINARY_DIR}/no-pkgconfig")
endif()
unset(ENV{PKG_CONFIG_PATH})
list(APPEND PKG_CONFIG_ARGN --static)

# emcc links with acorn and friends from Debian's node modules
if(NOT "$ENV{NODE_PATH}" MATCHES "/usr/share/nodejs")
  message(STATUS "NODE_PATH lacks /usr/share/nodejs: emcc may fail at link with \"Cannot find module 'acorn'\"")
endif()

# no native dialog add-on in a browser: the page shows the outcome (game/web)
list(REMOVE_ITEM QUORVEX_ALLEGRO_MODULES allegro_dialog-5)

# The tests run under node. emcmake names it with --experimental-wasm-threads,
# which node 20 refuses ("bad option"): WebAssembly threads need no flag there.
find_program(KORVANE_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_NODE})
