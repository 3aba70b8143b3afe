# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the
# "-posix" thread model, so std::thread and pthread work through
# winpthreads). Programs are linked statically and need no DLLs; ctest runs
# them under wine through scripts/wine-run.sh.
#
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Allegro for Windows (for the game and the drawing modules) is looked up
# with pkg-config in the mingw-w64 tree only, never in the host's. An Allegro
# unpacked elsewhere is found with -DALLEGRO_ROOT=<dir> (a folder holding
# include/, lib/ and lib/pkgconfig/). KORVANE_MINGW_STATIC=OFF links against
# DLLs (an Allegro shipped as DLLs only) and keeps just the compiler's own
# runtime static.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# try_compile reads this file again, in the same process: it must see the
# same settings, or its pkg-config search path would replace the project's.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ALLEGRO_ROOT KORVANE_MINGW_STATIC)

set(KORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLE})
if(ALLEGRO_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ALLEGRO_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

option(KORVANE_MINGW_STATIC "Link Windows programs fully statically (no DLLs)" ON)
if(KORVANE_MINGW_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
endif()

# pkg-config: the target's .pc files only (ALLEGRO_ROOT's come first, as on
# every platform: cmake/allegro-pkgconfig.cmake).
set(_korvane_pc_dirs /usr/${KORVANE_MINGW_TRIPLE}/lib/pkgconfig /usr/${KORVANE_MINGW_TRIPLE}/share/pkgconfig)
string(REPLACE ";" ":" _korvane_pc_dirs "${_korvane_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_korvane_pc_dirs}")
unset(ENV{PKG_CONFIG_PATH})
unset(_korvane_pc_dirs)
if(KORVANE_MINGW_STATIC)
  set(PKG_CONFIG_ARGN ${PKG_CONFIG_ARGN} --static)
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
