# The browser build of the game and the players' download,
# build/web/Quorvex-<version>-web.zip: index.html (game/web, with the version
# and the list of licences filled in), the web app manifest
# Quorvex.webmanifest and the service worker sw.js (game/web; the page and the
# worker stamped with the build's key by cmake/web-stamp.cmake once the folder
# is complete), the icon at 32, 192, 256 and 512 pixels, Quorvex.js,
# Quorvex.wasm, Quorvex.data (DATA/ preloaded into the program's file system
# at /DATA, where the game looks from its working folder /) and LICENSES/,
# the licence texts of what the program contains (the prefix of
# scripts/build-web-deps.sh carries them in share/licenses/), the game's and
# korvane's own and the font's (cmake/zip-licences.cmake).
#
# The blocking main loop stays as on the desktop: ASYNCIFY lets
# al_wait_for_event sleep (Allegro built with WANT_WAIT_EVENT_SLEEP), giving
# the browser its turn; Allegro draws with client-side vertex arrays, which
# WebGL has only through FULL_ES2. The page runs main itself (callMain) at the
# player's first gesture, not when the runtime is ready.
# the game's boxes go to the page (game/web/page_box.h)
target_sources(quorvex_core PRIVATE ${PROJECT_SOURCE_DIR}/game/web/page_box.cpp)
target_link_options(Quorvex PRIVATE -sASYNCIFY -sFULL_ES2 -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=callMain
  "SHELL:--preload-file \"${PROJECT_SOURCE_DIR}/game/DATA@/DATA\"")
file(GLOB_RECURSE _data CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/game/DATA/*)
# the data are packed at link time
set_property(TARGET Quorvex APPEND PROPERTY LINK_DEPENDS ${_data})
set_target_properties(Quorvex PROPERTIES SUFFIX ".js")

set(QUORVEX_ZIP_NAME Quorvex-${PROJECT_VERSION}-web)
set(QUORVEX_ZIP ${CMAKE_BINARY_DIR}/${QUORVEX_ZIP_NAME}.zip)
set(QUORVEX_WEB_STAGE ${CMAKE_BINARY_DIR}/zip/${QUORVEX_ZIP_NAME})
set(QUORVEX_LICENSE_ROOT "${ALLEGRO_ROOT}/share/licenses" CACHE PATH
    "Folder whose allegro/, sdl2/, freetype/, zlib/ and libpng/ subfolders hold the licence texts shipped in the web zip")
# The page carries the version and the list of the licences shipped beside
# it in LICENSES/ (the game's own is always first, in the page itself): each
# dependency's, named <lib>-<file> as copied below, and the font's.
set(_items)
foreach(_lib_title allegro=Allegro sdl2=SDL freetype=FreeType zlib=zlib libpng=libpng)
  string(REGEX REPLACE "=.*" "" _lib "${_lib_title}")
  string(REGEX REPLACE ".*=" "" _title "${_lib_title}")
  file(GLOB _files LIST_DIRECTORIES false "${QUORVEX_LICENSE_ROOT}/${_lib}/*")
  foreach(_file ${_files})
    get_filename_component(_name ${_file} NAME)
    string(APPEND _items "    <li><a href=\"LICENSES/${_lib}-${_name}\">${_title}: ${_name}</a></li>\n")
  endforeach()
endforeach()
# the runtime that emscripten compiles into Quorvex.js and Quorvex.wasm (its
# C and C++ libraries, start-up and glue code): the licences of Debian's
# emscripten package, all in one file
set(_runtime)
if(EXISTS /usr/share/doc/emscripten/copyright)
  set(_runtime /usr/share/doc/emscripten/copyright emscripten-runtime.txt)
  string(APPEND _items "    <li><a href=\"LICENSES/emscripten-runtime.txt\">the emscripten runtime: its licences</a></li>\n")
endif()
string(APPEND _items "    <li><a href=\"LICENSES/font-2Dumb-LICENSE.txt\">the font, 2Dumb: its licence</a></li>")
set(QUORVEX_WEB_LICENCE_ITEMS "${_items}")
set(QUORVEX_WEB_PAGE ${CMAKE_BINARY_DIR}/page/index.html)
# and the picture's size, the game's own WIDTH and HEIGHT (game/shell.h),
# which the page fits into the window
file(STRINGS ${PROJECT_SOURCE_DIR}/game/shell.h _size REGEX "^#define (WIDTH|HEIGHT) [0-9]+$")
foreach(_line ${_size})
  string(REGEX MATCH "^#define (WIDTH|HEIGHT) ([0-9]+)$" _match "${_line}")
  set(QUORVEX_PICTURE_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
if(NOT QUORVEX_PICTURE_WIDTH OR NOT QUORVEX_PICTURE_HEIGHT)
  message(FATAL_ERROR "game/shell.h names no picture size (#define WIDTH and HEIGHT) for the page")
endif()
configure_file(${PROJECT_SOURCE_DIR}/game/web/index.html ${QUORVEX_WEB_PAGE} @ONLY)
# the favicon, the picture a phone puts on its home screen, and the manifest's
# (an installable web app needs 192 and 512)
set(QUORVEX_WEB_ICONS ${QUORVEX_ICON_DIR}/quorvex-32.png ${QUORVEX_ICON_DIR}/quorvex-192.png
    ${QUORVEX_ICON_DIR}/quorvex-256.png ${QUORVEX_ICON_DIR}/quorvex-512.png)
set(QUORVEX_WEB_STATIC ${PROJECT_SOURCE_DIR}/game/web/Quorvex.webmanifest ${PROJECT_SOURCE_DIR}/game/web/sw.js)

include(${PROJECT_SOURCE_DIR}/cmake/zip-licences.cmake)
quorvex_zip_licences(_lic STAGE ${QUORVEX_WEB_STAGE} ROOT ${QUORVEX_LICENSE_ROOT}
  LIBS allegro sdl2 freetype zlib libpng
  EXTRA ${PROJECT_SOURCE_DIR}/game/DATA/2Dumb-LICENSE.txt font-2Dumb-LICENSE.txt ${_runtime})

if(_lic_MISSING)
  message(STATUS "No web zip: no licence texts of ${_lic_MISSING} in ${QUORVEX_LICENSE_ROOT} (QUORVEX_LICENSE_ROOT)")
else()
  set(_out $<TARGET_FILE_DIR:Quorvex>/Quorvex)
  add_custom_command(OUTPUT ${QUORVEX_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUORVEX_WEB_STAGE} ${QUORVEX_ZIP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEX_WEB_STAGE}/LICENSES
    COMMAND ${CMAKE_COMMAND} -E copy ${QUORVEX_WEB_PAGE} ${QUORVEX_WEB_STATIC} ${QUORVEX_WEB_ICONS} ${_out}.js
            ${_out}.wasm ${_out}.data ${QUORVEX_WEB_STAGE}
    COMMAND ${CMAKE_COMMAND} -DJS=${QUORVEX_WEB_STAGE}/Quorvex.js -DDATA=${QUORVEX_WEB_STAGE}/Quorvex.data
            -P ${PROJECT_SOURCE_DIR}/cmake/web-package-uuid.cmake
    ${_lic_COMMANDS}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${QUORVEX_WEB_STAGE} -P ${PROJECT_SOURCE_DIR}/cmake/web-stamp.cmake
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/reproducible-zip.sh ${QUORVEX_ZIP} ${QUORVEX_WEB_STAGE}
    DEPENDS Quorvex ${_data} ${_lic_FILES} ${PROJECT_SOURCE_DIR}/game/web/index.html ${QUORVEX_WEB_STATIC}
            ${PROJECT_SOURCE_DIR}/cmake/web-stamp.cmake ${PROJECT_SOURCE_DIR}/cmake/web-package-uuid.cmake
            ${PROJECT_SOURCE_DIR}/scripts/reproducible-zip.sh ${PROJECT_SOURCE_DIR}/scripts/source-date-epoch.sh
            quorvex_icons ${QUORVEX_WEB_ICONS} ${QUORVEX_WEB_PAGE}
    COMMENT "Packing ${QUORVEX_ZIP_NAME}.zip"
    VERBATIM)
  add_custom_target(web_zip ALL DEPENDS ${QUORVEX_ZIP})
endif()
unset(_data)
unset(_runtime)
unset(_size)
unset(_line)
unset(_match)
unset(_items)
unset(_lib)
unset(_title)
unset(_files)
unset(_name)
unset(_file)
unset(_lib_title)
