# ALLEGRO_ROOT: an Allegro installed in a folder of its own (include/, lib/,
# lib/pkgconfig/; a distribution's or a user's own build) is taken before
# any other, on every platform: its lib/pkgconfig is searched first, and
# --define-prefix makes its .pc files name the folder they sit in, wherever
# it was unpacked. A root without lib/pkgconfig stops the configure rather
# than silently taking another Allegro.
set(ALLEGRO_ROOT "" CACHE PATH "Allegro installation to use before any other (include/, lib/, lib/pkgconfig/)")
if(ALLEGRO_ROOT)
  if(NOT IS_DIRECTORY "${ALLEGRO_ROOT}/lib/pkgconfig")
    message(FATAL_ERROR "ALLEGRO_ROOT=${ALLEGRO_ROOT} holds no lib/pkgconfig folder")
  endif()
  if(CMAKE_HOST_WIN32)
    set(_korvane_pc_sep ";")
  else()
    set(_korvane_pc_sep ":")
  endif()
  if(DEFINED ENV{PKG_CONFIG_PATH} AND NOT "$ENV{PKG_CONFIG_PATH}" STREQUAL "")
    set(ENV{PKG_CONFIG_PATH} "${ALLEGRO_ROOT}/lib/pkgconfig${_korvane_pc_sep}$ENV{PKG_CONFIG_PATH}")
  else()
    set(ENV{PKG_CONFIG_PATH} "${ALLEGRO_ROOT}/lib/pkgconfig")
  endif()
  unset(_korvane_pc_sep)
  list(APPEND PKG_CONFIG_ARGN --define-prefix)
  message(STATUS "Allegro looked up in ${ALLEGRO_ROOT}/lib/pkgconfig first")
endif()

# korvane_find_allegro(<prefix> <module>...)
#
# pkg_check_modules for Allegro modules named as the shared build installs
# them (allegro-5, allegro_image-5, ...), which also accepts a static build of
# Allegro: that one installs its files as allegro-static-5.pc,
# allegro_image-static-5.pc, ... and their Cflags lack -DALLEGRO_STATICLINK,
# without which Allegro's headers declare every function as a DLL import on
# Windows. The define goes onto the imported target PkgConfig::<prefix>;
# installed files are never changed.
#
# A fully static Windows build (KORVANE_MINGW_STATIC) looks for the static
# names first, every other build for the shared ones first. Sets
# <prefix>_FOUND like pkg_check_modules, and <prefix>_STATIC when the static
# modules were taken.
function(korvane_find_allegro prefix)
  set(shared_names ${ARGN})
  set(static_names)
  foreach(m ${shared_names})
    string(REGEX REPLACE "-5$" "-static-5" s "${m}")
    list(APPEND static_names "${s}")
  endforeach()
  if(MINGW AND KORVANE_MINGW_STATIC)
    set(order static shared)
  else()
    set(order shared static)
  endif()
  set(found_kind "")
  foreach(kind ${order})
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${${kind}_names})
    if(${prefix}_FOUND)
      set(found_kind ${kind})
      break()
    endif()
  endforeach()
  set(${prefix}_STATIC OFF)
  if(found_kind STREQUAL "static")
    set(${prefix}_STATIC ON)
    set_property(TARGET PkgConfig::${prefix} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ALLEGRO_STATICLINK)
  endif()
  if(${prefix}_FOUND)
    message(STATUS "Allegro (${prefix}): ${${found_kind}_names}")
  else()
    message(STATUS "Allegro (${prefix}) not found: none of ${shared_names} or ${static_names}")
  endif()
  # pkg_check_modules sets its results in this scope; hand them on
  foreach(var FOUND STATIC VERSION INCLUDE_DIRS LIBRARIES LDFLAGS CFLAGS)
    set(${prefix}_${var} "${${prefix}_${var}}" PARENT_SCOPE)
  endforeach()
endfunction()
