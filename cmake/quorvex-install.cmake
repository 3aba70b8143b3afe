# How `cmake --install` lays the game out, the Debian way for games:
#   games/quorvex                    the launcher, on the PATH
#   lib/games/quorvex/Quorvex        the game itself
#   share/quorvex/DATA/...           its font, levels and window icon (its working folder)
#   share/applications/quorvex.desktop, share/icons/hicolor/scalable/apps/quorvex.svg,
#   share/icons/hicolor/<N>x<N>/apps/quorvex.png (16 to 256 pixels)
#   share/man/man6/quorvex.6.gz, share/doc/quorvex/{copyright,changelog.gz}
# every path relative to the prefix, so the tree follows --prefix; and the
# Debian package of the same files (`cpack -G DEB`, ./build.sh package).
# Everything here is in the install component "game"; the library's files are
# in the default component and stay out of the package.
set(QUORVEX_INSTALL_GAMESDIR games CACHE STRING "Launcher folder, relative to the prefix")
set(QUORVEX_INSTALL_LIBEXECDIR lib/games/quorvex CACHE STRING "Game executable folder, relative to the prefix")
set(QUORVEX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/quorvex CACHE STRING "Game data folder, relative to the prefix")
set(QUORVEX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quorvex)

set(QUORVEX_LINUX_SRC ${PROJECT_SOURCE_DIR}/game/linux)
set(QUORVEX_LINUX_OUT ${PROJECT_BINARY_DIR}/linux)

# the launcher reaches the game and the data from its own folder
file(RELATIVE_PATH QUORVEX_LAUNCHER_TO_DATA /${QUORVEX_INSTALL_GAMESDIR} /${QUORVEX_INSTALL_DATADIR})
file(RELATIVE_PATH QUORVEX_LAUNCHER_TO_GAME /${QUORVEX_INSTALL_GAMESDIR} /${QUORVEX_INSTALL_LIBEXECDIR}/Quorvex)
configure_file(${QUORVEX_LINUX_SRC}/quorvex.in ${QUORVEX_LINUX_OUT}/quorvex @ONLY)
configure_file(${QUORVEX_LINUX_SRC}/quorvex.6 ${QUORVEX_LINUX_OUT}/quorvex.6 @ONLY)

# copyright (machine-readable, SPDX names): the game's and the library's
# stanza (cmake/debian-meta.cmake); then the font's copyright and licence as
# its own licence file gives them
include(${PROJECT_SOURCE_DIR}/cmake/debian-meta.cmake)
file(READ ${PROJECT_SOURCE_DIR}/game/DATA/2Dumb-LICENSE.txt QUORVEX_FONT_LICENCE)
string(REGEX MATCH "\nCopyright: .*\n\nFiles: debian" QUORVEX_FONT_COPYRIGHT "${QUORVEX_FONT_LICENCE}")
string(REGEX REPLACE "^\n|\n\nFiles: debian$" "" QUORVEX_FONT_COPYRIGHT "${QUORVEX_FONT_COPYRIGHT}")
if(NOT QUORVEX_FONT_COPYRIGHT MATCHES "^Copyright: .*\nLicense: ")
  message(FATAL_ERROR "game/DATA/2Dumb-LICENSE.txt: no Copyright and License fields found")
endif()
configure_file(${QUORVEX_LINUX_SRC}/copyright.in ${QUORVEX_LINUX_OUT}/copyright @ONLY)
# dated from SOURCE_DATE_EPOCH when it is set
string(TIMESTAMP QUORVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${QUORVEX_LINUX_SRC}/changelog.in ${QUORVEX_LINUX_OUT}/changelog @ONLY)

# manual pages and changelogs are installed compressed, without a time stamp
set(QUORVEX_GZIPPED)
foreach(name quorvex.6 changelog)
  add_custom_command(OUTPUT ${QUORVEX_LINUX_OUT}/${name}.gz
    COMMAND gzip -9nf -k ${QUORVEX_LINUX_OUT}/${name}
    DEPENDS ${QUORVEX_LINUX_OUT}/${name} VERBATIM)
  list(APPEND QUORVEX_GZIPPED ${QUORVEX_LINUX_OUT}/${name}.gz)
endforeach()
add_custom_target(quorvex_linux_files ALL DEPENDS ${QUORVEX_GZIPPED})

install(TARGETS Quorvex RUNTIME DESTINATION ${QUORVEX_INSTALL_LIBEXECDIR} COMPONENT game)
install(PROGRAMS ${QUORVEX_LINUX_OUT}/quorvex DESTINATION ${QUORVEX_INSTALL_GAMESDIR} COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/game/DATA/2Dumb.ttf DESTINATION ${QUORVEX_INSTALL_DATADIR}/DATA COMPONENT game)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/game/DATA/Levels DESTINATION ${QUORVEX_INSTALL_DATADIR}/DATA COMPONENT game)
install(FILES ${QUORVEX_WINDOW_ICON} DESTINATION ${QUORVEX_INSTALL_DATADIR}/DATA RENAME quorvex.png COMPONENT game)
install(FILES ${QUORVEX_LINUX_SRC}/quorvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${QUORVEX_LINUX_SRC}/quorvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
# and as pictures, for the menus and docks that take no SVG
foreach(size ${QUORVEX_ICON_SIZES})
  install(FILES ${QUORVEX_ICON_DIR}/quorvex-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quorvex.png COMPONENT game)
endforeach()
install(FILES ${QUORVEX_LINUX_OUT}/quorvex.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${QUORVEX_LINUX_OUT}/copyright ${QUORVEX_LINUX_OUT}/changelog.gz DESTINATION ${QUORVEX_INSTALL_DOCDIR} COMPONENT game)
# a shared korvane comes with the game, which finds it from its own folder
if(BUILD_SHARED_LIBS)
  install(TARGETS korvane korvane_gfx LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT game NAMELINK_SKIP)
  file(RELATIVE_PATH QUORVEX_GAME_TO_LIB /${QUORVEX_INSTALL_LIBEXECDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(Quorvex PROPERTIES INSTALL_RPATH "$ORIGIN/${QUORVEX_GAME_TO_LIB}")
endif()

# ---------------------------------------------------------------- Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${QUORVEX_COPYRIGHT_HOLDER}")
set(CPACK_PACKAGE_CONTACT "${QUORVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cave shooter: fly through a generated cave and shoot its monsters")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvex is a small single-player 2-D action game in a window. You steer a
pulsing circle with the arrow keys through a cave generated at start-up and
fire volleys of bouncing bullets toward the mouse cursor. Monsters chase you
and cost life on contact; kills raise your level and with it your fire power.
Reach the exit column at the right end of the cave to win.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME quorvex)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# runtime dependencies from the binary's own needs (dpkg-shlibdeps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
