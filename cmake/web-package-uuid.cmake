# Run with cmake -P -DJS=<Quorvex.js> -DDATA=<Quorvex.data>: emscripten's file
# packager (3.1.6) writes a random package_uuid into the JavaScript on every
# link, which only names the data for the browser's preload cache; it becomes
# one taken from the data's SHA-256, so that the same data gives the same file.
file(SHA256 "${DATA}" _sum)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*" "\\1-\\2-\\3-\\4-\\5" _uuid "${_sum}")
file(READ "${JS}" _js)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${_uuid}\"" _js "${_js}")
file(WRITE "${JS}" "${_js}")
