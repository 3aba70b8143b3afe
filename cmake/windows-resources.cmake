# What makes Quorvex.exe a Windows program of its own: the windowed (GUI)
# subsystem, so that a double-click opens no console (the library attaches
# to the console of a parent that has one: k_attach_parent_console), and its
# resources, compiled by windres (CMAKE_RC_COMPILER) from
# game/windows/quorvex.rc.in: the icon of cmake/quorvex-icons.cmake, the
# version of project() with the product's name, description and copyright,
# and the application manifest game/windows/quorvex.manifest.in (what it
# declares and why: in that file).
enable_language(RC)
string(REGEX MATCHALL "[0-9]+" _parts "${PROJECT_VERSION}")
list(LENGTH _parts _count)
while(_count LESS 4)
  list(APPEND _parts 0)
  math(EXPR _count "${_count} + 1")
endwhile()
list(SUBLIST _parts 0 4 _parts)
string(REPLACE ";" "," QUORVEX_VERSION_COMMAS "${_parts}")
string(REPLACE ";" "." QUORVEX_VERSION_DOTS "${_parts}")
set(QUORVEX_RC_DIR ${PROJECT_BINARY_DIR}/windows)
configure_file(${PROJECT_SOURCE_DIR}/game/windows/quorvex.manifest.in ${QUORVEX_RC_DIR}/quorvex.manifest @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/game/windows/quorvex.rc.in ${QUORVEX_RC_DIR}/quorvex.rc @ONLY)
target_sources(Quorvex PRIVATE ${QUORVEX_RC_DIR}/quorvex.rc)
# windres reads the icon and the manifest itself: recompile when they change
set_source_files_properties(${QUORVEX_RC_DIR}/quorvex.rc PROPERTIES
  OBJECT_DEPENDS "${QUORVEX_ICO};${QUORVEX_RC_DIR}/quorvex.manifest")
set_target_properties(Quorvex PROPERTIES WIN32_EXECUTABLE ON)
unset(_parts)
unset(_count)
