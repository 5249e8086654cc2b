# ctest: `cmake --install` into a fresh prefix puts the program, the manual
# page and the example settings where GNUInstallDirs says, and the installed
# program runs.
#   cmake -D BUILD=<build dir> -D BINDIR=bin -D MANDIR=share/man
#         -D DOCDIR=share/doc/jixgen -P install_layout.cmake
string(RANDOM LENGTH 8 tag)
set(prefix "$ENV{TMPDIR}")
if(prefix STREQUAL "")
  set(prefix "/tmp")
endif()
set(prefix "${prefix}/jixgen-install-${tag}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()
set(expected "${BINDIR}/jixgen" "${MANDIR}/man1/jixgen.1" "${DOCDIR}/jixgen.conf.example")
set(problems "")
foreach(file ${expected})
  if(NOT EXISTS "${prefix}/${file}")
    string(APPEND problems "missing: ${file}\n")
  endif()
endforeach()
execute_process(COMMAND "${prefix}/${BINDIR}/jixgen" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^jixgen [0-9]")
  string(APPEND problems "the installed program does not run: ${version}\n")
endif()
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(LENGTH installed count)
if(NOT count EQUAL 3)
  string(APPEND problems "installed ${count} files, not 3: ${installed}\n")
endif()
file(REMOVE_RECURSE "${prefix}")
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}${log}")
endif()
