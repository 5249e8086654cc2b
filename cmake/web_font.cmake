# The page's font: DejaVu Sans Mono cut down to the glyphs the page can show,
# a tenth of the whole font's size. Run with -DFONT=<ttf> -DGLYPHS=<src/pc/cp437.cpp>
# -DPAGE=<web/index.html> -DOUT=<ttf>: every glyph of the program's code
# page table (the \uXXXX of GLYPHS), printable ASCII, and the characters the
# page writes as &#xXXXX; in PAGE (the on-screen keys' arrows).
foreach(var FONT GLYPHS PAGE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web_font.cmake needs -D${var}=...")
  endif()
endforeach()
find_program(PYFTSUBSET pyftsubset REQUIRED)
set(codes "U+0020-007E")
foreach(source GLYPHS PAGE)
  file(READ "${${source}}" text)
  string(REGEX MATCHALL "\\\\u[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]|&#x[0-9A-Fa-f]+;" escapes "${text}")
  foreach(escape ${escapes})
    string(REGEX REPLACE "^(\\\\u|&#x)([0-9A-Fa-f]+);?$" "\\2" hex "${escape}")
    string(APPEND codes ",U+${hex}")
  endforeach()
endforeach()
execute_process(COMMAND "${PYFTSUBSET}" "${FONT}" "--unicodes=${codes}" "--output-file=${OUT}"
                ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
