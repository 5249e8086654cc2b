# The page as it is deployed: run with -DSTAGE=<built page> -DOUT=<folder>.
# The program, the terminal, the page's script and style and the font get
# names with the first 12 hex digits of their SHA-256 (jixgen.3f2a9c01b4de.wasm),
# so a cache may keep them for ever; index.html, which names them, keeps its
# name. Each file also gets a .gz and a .br copy for servers that send
# precompressed files (nginx's gzip_static, a CDN). CONF_BLOCK is a file
# holding the settings block that takes the place of the page's empty one,
# so that index.html and its compressed copies always say the same.
foreach(var STAGE OUT CONF_BLOCK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web_dist.cmake needs -D${var}=...")
  endif()
endforeach()
find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli REQUIRED)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(READ "${STAGE}/index.html" page)
set(written)
foreach(name jixgen.wasm jixgen.js xterm.js xterm.css jixgen-page.js jixgen-page.css DejaVuSansMono.ttf)
  file(SHA256 "${STAGE}/${name}" hash)
  string(SUBSTRING "${hash}" 0 12 hash)
  string(REGEX REPLACE "^(.*)\\.([^.]+)$" "\\1.${hash}.\\2" hashed "${name}")
  file(COPY_FILE "${STAGE}/${name}" "${OUT}/${hashed}")
  string(FIND "${page}" "\"${name}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html does not name ${name}")
  endif()
  string(REPLACE "\"${name}\"" "\"${hashed}\"" page "${page}")
  list(APPEND written "${hashed}")
endforeach()
set(empty_block "<script type=\"text/plain\" id=\"jixgen-conf\"></script>")
string(FIND "${page}" "${empty_block}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "index.html has no empty settings block")
endif()
file(READ "${CONF_BLOCK}" block)
string(REPLACE "${empty_block}" "${block}" page "${page}")
file(WRITE "${OUT}/index.html" "${page}")
list(APPEND written index.html)

foreach(name ${written})
  # -n: no name or time in the copy, so the same input gives the same bytes.
  execute_process(COMMAND "${GZIP}" -9 -n -k -f "${OUT}/${name}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${BROTLI}" -q 11 -k -f "${OUT}/${name}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
