# korvane.pc, for programs built without CMake:
#   cc main.c $(pkg-config --cflags --libs korvane)
# The prefix is found from the file's own place (pcfiledir), so the file
# holds no path of the build machine and follows `cmake --install --prefix`.
file(RELATIVE_PATH KORVANE_PC_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" KORVANE_PC_PREFIX "${KORVANE_PC_PREFIX}")

# The library is C++ inside: a program linked by the C compiler needs the C++
# runtime, the threads and the math library, which a shared library brings
# along by itself and a static one does not.
set(KORVANE_PC_RUNTIME "-lstdc++ -pthread -lm")
if(BUILD_SHARED_LIBS)
  set(KORVANE_PC_LIBS "")
  set(KORVANE_PC_LIBS_PRIVATE "${KORVANE_PC_RUNTIME}")
else()
  set(KORVANE_PC_LIBS " ${KORVANE_PC_RUNTIME}")
  set(KORVANE_PC_LIBS_PRIVATE "")
endif()
# the drawing modules' headers and code use Allegro
if(KORVANE_WITH_ALLEGRO)
  string(REPLACE ";" " " KORVANE_PC_REQUIRES "${KORVANE_ALLEGRO_MODULES}")
else()
  set(KORVANE_PC_REQUIRES "")
endif()
set(KORVANE_PC_CFLAGS "")
if(MINGW)
  set(KORVANE_PC_CFLAGS " -D__USE_MINGW_ANSI_STDIO=1")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/korvane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/korvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT korvane)
