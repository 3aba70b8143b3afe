# korvane.pc and korvane-gfx.pc, for programs built without CMake:
#   cc main.c $(pkg-config --cflags --libs korvane)
# The prefix is found from the file's own place (pcfiledir), so the file
# holds no path of the build machine and follows `cmake --install --prefix`.
file(RELATIVE_PATH KORVANE_PC_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" KORVANE_PC_PREFIX "${KORVANE_PC_PREFIX}")

# The library is C++ inside: a program linked by the C compiler needs the C++
# runtime, the threads and the math library, which a shared library brings
# along by itself and a static one does not.
set(KORVANE_PC_RUNTIME "-lstdc++ -pthread -lm")
set(KORVANE_PC_CFLAGS "")
if(MINGW)
  set(KORVANE_PC_CFLAGS " -D__USE_MINGW_ANSI_STDIO=1")
endif()

# korvane_pkgconfig(name description requires): NAME.pc in the component NAME
function(korvane_pkgconfig KORVANE_PC_NAME KORVANE_PC_DESCRIPTION KORVANE_PC_REQUIRES)
  if(BUILD_SHARED_LIBS)
    set(KORVANE_PC_LIBS "")
    set(KORVANE_PC_LIBS_PRIVATE "${KORVANE_PC_RUNTIME}")
  else()
    set(KORVANE_PC_LIBS " ${KORVANE_PC_RUNTIME}")
    set(KORVANE_PC_LIBS_PRIVATE "")
  endif()
  # the core's flags and runtime come through its Requires
  if(KORVANE_PC_REQUIRES MATCHES "^korvane ")
    set(KORVANE_PC_LIBS "")
    set(KORVANE_PC_LIBS_PRIVATE "")
    set(KORVANE_PC_CFLAGS "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/korvane.pc.in ${PROJECT_BINARY_DIR}/${KORVANE_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${KORVANE_PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT ${KORVANE_PC_NAME})
endfunction()

korvane_pkgconfig(korvane
  "General-purpose C library: logging, growable strings, text tools, directory scan, lists, point physics, timers"
  "")
if(KORVANE_WITH_GFX)
  string(REPLACE ";" " " _requires "korvane = ${PROJECT_VERSION};${KORVANE_ALLEGRO_MODULES}")
  korvane_pkgconfig(korvane-gfx "korvane's drawing modules on Allegro 5: particles, sprite animation, batched primitives"
    "${_requires}")
  unset(_requires)
endif()
