# What every Debian package of the project says alike: the maintainer, and
# the project's copyright holder and MIT text from the top LICENSE, as the
# machine-readable copyright file wants them (QUORVEX_COPYRIGHT, and
# QUORVEX_MIT_TEXT as a field's continuation lines). Included by the game's
# install rules and by the library's packaging.
set(QUORVEX_MAINTAINER "Quorvex maintainers <maintainers@users.noreply.c-seed-db6a72c8.example>"
    CACHE STRING "Maintainer of the Debian package")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE QUORVEX_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" QUORVEX_COPYRIGHT "${QUORVEX_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUORVEX_MIT_TEXT)
string(FIND "${QUORVEX_MIT_TEXT}" "Permission is hereby granted" _start)
if(NOT QUORVEX_COPYRIGHT OR _start LESS 0 OR NOT QUORVEX_MIT_TEXT MATCHES "^MIT License\n")
  message(FATAL_ERROR "LICENSE: not the MIT licence with a \"Copyright (c) \" line")
endif()
# the licence's text as a field's continuation lines: indented, "." for an empty line
string(SUBSTRING "${QUORVEX_MIT_TEXT}" ${_start} -1 QUORVEX_MIT_TEXT)
string(STRIP "${QUORVEX_MIT_TEXT}" QUORVEX_MIT_TEXT)
string(REPLACE "\n\n" "\n.\n" QUORVEX_MIT_TEXT "${QUORVEX_MIT_TEXT}")
string(REPLACE "\n" "\n " QUORVEX_MIT_TEXT " ${QUORVEX_MIT_TEXT}")
unset(_start)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
