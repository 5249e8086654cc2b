# Turns a binary file into a C++ array at build time:
#   cmake -DINPUT=f.bin -DOUTPUT=f.cpp -DSYMBOL=Name -DSIZE=4000 -P embed.cmake
# Only the first SIZE bytes are kept (a SAUCE record after the image is left out).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR want "${SIZE} * 2")
if(hex_length LESS want)
  message(FATAL_ERROR "${INPUT}: fewer than ${SIZE} bytes")
endif()
string(SUBSTRING "${hex}" 0 ${want} hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#include \"art/art.h\"\n\nnamespace art {\n"
  "const std::array<std::uint8_t, ${SIZE}> ${SYMBOL} = {\n${bytes}\n};\n}  // namespace art\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
