# Run with cmake -P -DSTAGE=<the web zip's folder>, once every file is in it:
# stamps the build's key and the game files' sizes into index.html, and the
# key and the list of the folder's other files into sw.js.
#
# The key is the first 16 hex digits of a SHA-256 over every file's name and
# SHA-256 (sw.js aside, index.html as configured): it changes with any file's
# content, never with the version alone, so that the service worker's cache
# and the page's requests (Quorvex.wasm?v=KEY) tell two builds apart. The
# sizes let the page show one progress over all the bytes it loads.
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(REMOVE_ITEM _files sw.js)
list(SORT _files)
set(_sums)
set(_others)
foreach(_f ${_files})
  file(SHA256 "${STAGE}/${_f}" _sum)
  string(APPEND _sums "${_f} ${_sum}\n")
  if(NOT _f MATCHES "^Quorvex\\.(js|wasm|data)$")
    list(APPEND _others "\"${_f}\"")
  endif()
endforeach()
string(SHA256 _key "${_sums}")
string(SUBSTRING "${_key}" 0 16 _key)
set(_sizes)
foreach(_f Quorvex.js Quorvex.wasm Quorvex.data)
  file(SIZE "${STAGE}/${_f}" _size)
  list(APPEND _sizes "'${_f}': ${_size}")
endforeach()
list(JOIN _sizes ", " _sizes)
list(JOIN _others ", " _others)

foreach(_page index.html sw.js)
  file(READ "${STAGE}/${_page}" _text)
  string(FIND "${_text}" "QUORVEX_BUILD_UNSTAMPED" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "${STAGE}/${_page}: no QUORVEX_BUILD_UNSTAMPED to stamp")
  endif()
  string(REPLACE "QUORVEX_BUILD_UNSTAMPED" "${_key}" _text "${_text}")
  string(REPLACE "/* QUORVEX_SIZES */" "${_sizes}" _text "${_text}")
  string(REPLACE "/* QUORVEX_FILES */" "${_others}" _text "${_text}")
  file(WRITE "${STAGE}/${_page}" "${_text}")
endforeach()
