# What the library's Debian packages take from the build (scripts/korvane-debs.sh):
# their copyright and changelog in <build>/debian-lib/, the maintainer in
# the cache (cmake/debian-meta.cmake).
include(${PROJECT_SOURCE_DIR}/cmake/debian-meta.cmake)
# dated from SOURCE_DATE_EPOCH when it is set
string(TIMESTAMP KORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/LIB/debian/copyright.in ${PROJECT_BINARY_DIR}/debian-lib/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/LIB/debian/changelog.in ${PROJECT_BINARY_DIR}/debian-lib/changelog @ONLY)
