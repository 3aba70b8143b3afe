# korvane_doc: the reference in <build>/doc/html, from the headers that are
# installed (the gfx library's only when it is built) and the guide
# docs/library.md as its first page. Doxygen's warnings are errors; the
# count of documented members is printed from its XML output. Doxygen runs
# on copies of the inputs (cmake/korvane-doc-run.cmake), so that the
# reference is the same bytes wherever the sources are.
find_package(Doxygen REQUIRED) # (the run finds it again, by name)
set(KORVANE_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${KORVANE_DOC_DIR})
set(KORVANE_DOC_HEADERS ${KORVANE_HEADERS})
if(KORVANE_WITH_GFX)
  list(APPEND KORVANE_DOC_HEADERS ${KORVANE_GFX_HEADERS})
endif()
list(SORT KORVANE_DOC_HEADERS)
string(REPLACE ";" "|" KORVANE_DOC_HEADER_LIST "${KORVANE_DOC_HEADERS}")
add_custom_command(OUTPUT ${KORVANE_DOC_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in "-DHEADERS=${KORVANE_DOC_HEADER_LIST}"
    -DGUIDE=${PROJECT_SOURCE_DIR}/docs/library.md -DOUT=${KORVANE_DOC_DIR} -DVERSION=${PROJECT_VERSION}
    -P ${PROJECT_SOURCE_DIR}/cmake/korvane-doc-run.cmake
  COMMAND ${CMAKE_COMMAND} -DXML_DIR=${KORVANE_DOC_DIR}/xml -P ${PROJECT_SOURCE_DIR}/cmake/korvane-doc-count.cmake
  DEPENDS ${KORVANE_DOC_HEADERS} ${PROJECT_SOURCE_DIR}/docs/library.md ${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in
    ${PROJECT_SOURCE_DIR}/cmake/korvane-doc-run.cmake
    ${PROJECT_SOURCE_DIR}/cmake/korvane-doc-count.cmake
  WORKING_DIRECTORY ${KORVANE_DOC_DIR}
  COMMENT "The library's reference (Doxygen)" VERBATIM)
add_custom_target(korvane_doc ALL DEPENDS ${KORVANE_DOC_DIR}/html/index.html)
install(DIRECTORY ${KORVANE_DOC_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT korvane-doc)
