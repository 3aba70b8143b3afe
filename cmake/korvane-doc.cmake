# korvane_doc: the reference in <build>/doc/html, from the headers that are
# installed (the gfx library's only when it is built) and the guide
# docs/library.md as its first page. Doxygen's warnings are errors; the
# count of documented members is printed from its XML output. Doxygen names
# a folder's page after a hash of its path below the inputs' common folder,
# so the reference is the same bytes wherever the sources are, as long as
# the build folder sits at the same place among them (build/package-lib).
find_package(Doxygen REQUIRED)
set(KORVANE_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
set(KORVANE_DOC_HEADERS ${KORVANE_HEADERS})
if(KORVANE_WITH_GFX)
  list(APPEND KORVANE_DOC_HEADERS ${KORVANE_GFX_HEADERS})
endif()
list(SORT KORVANE_DOC_HEADERS)
# each path quoted: the sources' folder may hold spaces
set(KORVANE_DOC_INPUT "")
foreach(f ${KORVANE_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/library.md)
  string(APPEND KORVANE_DOC_INPUT " \"${f}\"")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${KORVANE_DOC_DIR}/Doxyfile @ONLY)
add_custom_command(OUTPUT ${KORVANE_DOC_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORVANE_DOC_DIR}/html ${KORVANE_DOC_DIR}/xml
  COMMAND Doxygen::doxygen ${KORVANE_DOC_DIR}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -DXML_DIR=${KORVANE_DOC_DIR}/xml -P ${PROJECT_SOURCE_DIR}/cmake/korvane-doc-count.cmake
  DEPENDS ${KORVANE_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/library.md ${KORVANE_DOC_DIR}/Doxyfile
    ${PROJECT_SOURCE_DIR}/cmake/korvane-doc-count.cmake
  WORKING_DIRECTORY ${KORVANE_DOC_DIR}
  COMMENT "The library's reference (Doxygen)" VERBATIM)
add_custom_target(korvane_doc ALL DEPENDS ${KORVANE_DOC_DIR}/html/index.html)
install(DIRECTORY ${KORVANE_DOC_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT korvane-doc)
