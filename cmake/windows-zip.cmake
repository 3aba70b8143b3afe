# The Windows players' download: build/win/Quorvex-<version>-win64.zip, one
# folder holding Quorvex.exe (static, no DLL beside it), DATA/ (with the
# window's icon, cmake/quorvex-icons.cmake), the how-to-play
# text and the licence texts of what the executable contains, the game's and
# korvane's own among them (cmake/zip-licences.cmake). Built with the
# game in a Windows cross build whose Allegro prefix carries the licences of
# Allegro and FreeType in share/licenses/ (scripts/build-allegro-mingw.sh puts
# them there, as MSYS2's packages do); without them there is no zip target.
# The zip is packed by scripts/reproducible-zip.sh: the same files give the same
# bytes (sorted names, the sources' date, fixed modes).
set(QUORVEX_ZIP_NAME Quorvex-${PROJECT_VERSION}-win64)
set(QUORVEX_ZIP ${CMAKE_BINARY_DIR}/${QUORVEX_ZIP_NAME}.zip)
set(QUORVEX_LICENSE_ROOT "${ALLEGRO_ROOT}/share/licenses" CACHE PATH
    "Folder whose allegro/ and freetype/ subfolders hold the licence texts shipped in the Windows zip")

include(${PROJECT_SOURCE_DIR}/cmake/zip-licences.cmake)
# the compiler's runtime (winpthreads, the start-up code) is linked in too
set(_runtime)
if(EXISTS /usr/share/doc/mingw-w64-common/copyright)
  set(_runtime /usr/share/doc/mingw-w64-common/copyright mingw-w64-runtime.txt)
endif()
set(_stage ${CMAKE_BINARY_DIR}/zip/${QUORVEX_ZIP_NAME})
quorvex_zip_licences(_lic STAGE ${_stage} ROOT ${QUORVEX_LICENSE_ROOT} LIBS allegro freetype EXTRA ${_runtime})

if(_lic_MISSING)
  message(STATUS "No Windows zip: no licence texts of ${_lic_MISSING} in ${QUORVEX_LICENSE_ROOT} (QUORVEX_LICENSE_ROOT)")
else()
  file(GLOB_RECURSE _data CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/game/DATA/*)
  set(_strip)
  if(CMAKE_STRIP)
    set(_strip COMMAND ${CMAKE_STRIP} --strip-all ${_stage}/Quorvex.exe)
  endif()
  add_custom_command(OUTPUT ${QUORVEX_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage} ${QUORVEX_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}/LICENSES
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Quorvex> ${_stage}/Quorvex.exe
    ${_strip}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/game/DATA ${_stage}/DATA
    COMMAND ${CMAKE_COMMAND} -E copy ${QUORVEX_WINDOW_ICON} ${_stage}/DATA/quorvex.png
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/game/HOW-TO-PLAY.txt ${_stage}/HOW-TO-PLAY.txt
    ${_lic_COMMANDS}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/reproducible-zip.sh ${QUORVEX_ZIP} ${CMAKE_BINARY_DIR}/zip
    DEPENDS Quorvex ${_data} ${QUORVEX_WINDOW_ICON} ${_lic_FILES} ${PROJECT_SOURCE_DIR}/game/HOW-TO-PLAY.txt
            ${PROJECT_SOURCE_DIR}/scripts/reproducible-zip.sh ${PROJECT_SOURCE_DIR}/scripts/source-date-epoch.sh
    COMMENT "Packing ${QUORVEX_ZIP_NAME}.zip"
    VERBATIM)
  add_custom_target(windows_zip ALL DEPENDS ${QUORVEX_ZIP})
endif()
unset(_runtime)
