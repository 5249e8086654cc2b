# The web build (the "web" preset, emcmake): the program's layers as they are,
# the browser host, and the page in build-web/web/ with xterm.js and the font.
jixgen_library(host_browser src/host/browser host_vt)

# The page is put together in page/ and deployed into web/ with hashed names.
set(web_stage "${CMAKE_BINARY_DIR}/page")
set(web_out "${CMAKE_BINARY_DIR}/web")
add_executable(jixgen_web src/web_main.cpp)
target_link_libraries(jixgen_web PRIVATE flow host_browser)
set_target_properties(jixgen_web PROPERTIES OUTPUT_NAME jixgen RUNTIME_OUTPUT_DIRECTORY "${web_stage}")
# Asyncify lets every wait yield to the browser; the page starts the run
# itself once the settings and the font are there.
target_link_options(jixgen_web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  -sMODULARIZE -sEXPORT_NAME=createJixgen -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[FS,ENV,callMain]")

# xterm.js at the version of web/package-lock.json, installed into the build.
find_program(NPM npm REQUIRED)
set(npm_dir "${CMAKE_BINARY_DIR}/npm")
set(xterm_dir "${npm_dir}/node_modules/@xterm/xterm")
add_custom_command(OUTPUT "${xterm_dir}/lib/xterm.js"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${npm_dir}"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/web/package.json"
          "${PROJECT_SOURCE_DIR}/web/package-lock.json" "${npm_dir}"
  COMMAND ${NPM} ci --prefix "${npm_dir}" --no-audit --no-fund --ignore-scripts --silent
  DEPENDS "${PROJECT_SOURCE_DIR}/web/package.json" "${PROJECT_SOURCE_DIR}/web/package-lock.json"
  COMMENT "Installing xterm.js")

set(dejavu_font "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")
if(NOT EXISTS "${dejavu_font}")
  message(FATAL_ERROR "${dejavu_font} is missing: apt-get install fonts-dejavu-core")
endif()
# The page's settings block (index.html's jixgen-conf): empty, the lines of
# JIXGEN_WEB_CONF, or a data-src that has the page fetch JIXGEN_WEB_CONF_URL.
# scripts/build-web.sh --conf / --conf-url set these.
set(JIXGEN_WEB_CONF "" CACHE FILEPATH "Settings written into the page (empty: none)")
set(JIXGEN_WEB_CONF_URL "" CACHE STRING "Where the page fetches its settings from instead (empty: nowhere)")
set(conf_block_open "<script type=\"text/plain\" id=\"jixgen-conf\"")
if(JIXGEN_WEB_CONF AND JIXGEN_WEB_CONF_URL)
  message(FATAL_ERROR "JIXGEN_WEB_CONF and JIXGEN_WEB_CONF_URL: the page takes its settings from one place")
elseif(JIXGEN_WEB_CONF)
  if(NOT EXISTS "${JIXGEN_WEB_CONF}")
    message(FATAL_ERROR "JIXGEN_WEB_CONF: ${JIXGEN_WEB_CONF} does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JIXGEN_WEB_CONF}")
  file(READ "${JIXGEN_WEB_CONF}" conf_text)
  string(TOLOWER "${conf_text}" conf_lower)
  # Either would end the block early, or change how the browser reads it.
  if(conf_lower MATCHES "</script" OR conf_lower MATCHES "<!--")
    message(FATAL_ERROR "${JIXGEN_WEB_CONF}: the page's settings block cannot hold \"</script\" or \"<!--\"")
  endif()
  if(NOT conf_text MATCHES "\n$")
    string(APPEND conf_text "\n")
  endif()
  # The lines start on the one after the opening tag, so that a fault's
  # line number is the file's.
  set(conf_block "${conf_block_open}>\n${conf_text}</script>")
elseif(JIXGEN_WEB_CONF_URL)
  if(NOT JIXGEN_WEB_CONF_URL MATCHES "^[^\"<>&' ]+$")
    message(FATAL_ERROR "JIXGEN_WEB_CONF_URL: no quotes, spaces, <, > or & in the address")
  endif()
  set(conf_block "${conf_block_open} data-src=\"${JIXGEN_WEB_CONF_URL}\"></script>")
else()
  set(conf_block "${conf_block_open}></script>")
endif()
# Written only when it changes, so that the page is deployed again then.
set(conf_block_file "${web_stage}/jixgen-conf.html")
if(EXISTS "${conf_block_file}")
  file(READ "${conf_block_file}" conf_block_before)
endif()
if(NOT "${conf_block_before}" STREQUAL "${conf_block}")
  file(WRITE "${conf_block_file}" "${conf_block}")
endif()

set(page_files index.html jixgen-page.js jixgen-page.css)
set(page_outputs)
foreach(f ${page_files})
  add_custom_command(OUTPUT "${web_stage}/${f}"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/web/${f}" "${web_stage}/${f}"
    DEPENDS "${PROJECT_SOURCE_DIR}/web/${f}")
  list(APPEND page_outputs "${web_stage}/${f}")
endforeach()
add_custom_command(OUTPUT "${web_stage}/xterm.js" "${web_stage}/xterm.css"
  COMMAND ${CMAKE_COMMAND} -E copy "${xterm_dir}/lib/xterm.js" "${web_stage}/xterm.js"
  COMMAND ${CMAKE_COMMAND} -E copy "${xterm_dir}/css/xterm.css" "${web_stage}/xterm.css"
  DEPENDS "${xterm_dir}/lib/xterm.js")
add_custom_command(OUTPUT "${web_stage}/DejaVuSansMono.ttf"
  COMMAND ${CMAKE_COMMAND} -DFONT=${dejavu_font} -DGLYPHS=${PROJECT_SOURCE_DIR}/src/pc/cp437.cpp
          -DPAGE=${PROJECT_SOURCE_DIR}/web/index.html -DOUT=${web_stage}/DejaVuSansMono.ttf
          -P "${PROJECT_SOURCE_DIR}/cmake/web_font.cmake"
  DEPENDS "${dejavu_font}" "${PROJECT_SOURCE_DIR}/src/pc/cp437.cpp" "${PROJECT_SOURCE_DIR}/web/index.html"
          "${PROJECT_SOURCE_DIR}/cmake/web_font.cmake"
  COMMENT "Cutting the font down to the page's glyphs")
add_custom_command(OUTPUT "${web_out}/index.html"
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${web_stage} -DOUT=${web_out} -DCONF_BLOCK=${conf_block_file}
          -P "${PROJECT_SOURCE_DIR}/cmake/web_dist.cmake"
  DEPENDS jixgen_web ${page_outputs} "${web_stage}/xterm.js" "${web_stage}/DejaVuSansMono.ttf" "${conf_block_file}"
          "${PROJECT_SOURCE_DIR}/cmake/web_dist.cmake"
  COMMENT "Deploying the page with hashed names and precompressed copies")
add_custom_target(web_page ALL DEPENDS "${web_out}/index.html")
