# The game's icon in the sizes the platforms want, made at build time from
# game/linux/quorvex.svg with Debian's tools (rsvg-convert of librsvg2-bin,
# icotool of icoutils), into build/icons/:
#   quorvex-16.png ... quorvex-256.png   the picture at 16, 32, 48, 64, 128 and 256
#                                        pixels (hicolor's sizes in the Linux install),
#                                        and at 192 and 512 for the web build's manifest
#   quorvex.ico                          16, 32, 48 and 256, for the Windows executable
#                                        (256 stored as PNG, as Windows wants it)
# QUORVEX_WINDOW_ICON, the 48-pixel one, ships as DATA/quorvex.png (the zip, the
# installed game), which the game gives its window (al_set_display_icon) on
# every platform. A game run from game/ in the source tree finds none, says so
# and keeps the system's icon.
find_program(QUORVEX_RSVG_CONVERT rsvg-convert REQUIRED)
set(QUORVEX_ICON_SVG ${PROJECT_SOURCE_DIR}/game/linux/quorvex.svg)
set(QUORVEX_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(QUORVEX_ICON_SIZES 16 32 48 64 128 256)
# a web app's manifest wants 192 and 512 too (cmake/web-zip.cmake)
if(EMSCRIPTEN)
  list(APPEND QUORVEX_ICON_SIZES 192 512)
endif()
set(_pngs)
foreach(size ${QUORVEX_ICON_SIZES})
  set(_png ${QUORVEX_ICON_DIR}/quorvex-${size}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEX_ICON_DIR}
    COMMAND ${QUORVEX_RSVG_CONVERT} --width=${size} --height=${size} --output=${_png} ${QUORVEX_ICON_SVG}
    DEPENDS ${QUORVEX_ICON_SVG}
    COMMENT "Icon ${size} x ${size}"
    VERBATIM)
  list(APPEND _pngs ${_png})
endforeach()
set(QUORVEX_WINDOW_ICON ${QUORVEX_ICON_DIR}/quorvex-48.png)
set(_icons ${_pngs})
if(WIN32)
  find_program(QUORVEX_ICOTOOL icotool REQUIRED)
  set(QUORVEX_ICO ${QUORVEX_ICON_DIR}/quorvex.ico)
  add_custom_command(OUTPUT ${QUORVEX_ICO}
    COMMAND ${QUORVEX_ICOTOOL} --create --output=${QUORVEX_ICO}
            ${QUORVEX_ICON_DIR}/quorvex-16.png ${QUORVEX_ICON_DIR}/quorvex-32.png
            ${QUORVEX_ICON_DIR}/quorvex-48.png --raw=${QUORVEX_ICON_DIR}/quorvex-256.png
    DEPENDS ${_pngs}
    COMMENT "Windows icon quorvex.ico"
    VERBATIM)
  list(APPEND _icons ${QUORVEX_ICO})
endif()
add_custom_target(quorvex_icons ALL DEPENDS ${_icons})
add_dependencies(Quorvex quorvex_icons)
unset(_png)
unset(_pngs)
unset(_icons)
