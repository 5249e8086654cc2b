# ctest: `cmake --install` into a fresh prefix puts the programs, the manual
# pages and the example settings where GNUInstallDirs says, the installed
# programs run, and each page carries the version its program prints.
# INBOX=1 when jixgen-inbox was built.
#   cmake -D BUILD=<build dir> -D BINDIR=bin -D SBINDIR=sbin -D MANDIR=share/man
#         -D DOCDIR=share/doc/jixgen -D INBOX=1 -P install_layout.cmake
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
set(expected "${BINDIR}/jixgen" "${SBINDIR}/jixgen-login" "${MANDIR}/man1/jixgen.1" "${MANDIR}/man8/jixgen-login.8"
             "${DOCDIR}/jixgen.conf.example")
set(programs jixgen)
if(INBOX)
  list(APPEND expected "${BINDIR}/jixgen-inbox" "${MANDIR}/man1/jixgen-inbox.1")
  list(APPEND programs jixgen-inbox)
endif()
set(problems "")
foreach(file ${expected})
  if(NOT EXISTS "${prefix}/${file}")
    string(APPEND problems "missing: ${file}\n")
  endif()
endforeach()
foreach(program ${programs})
  execute_process(COMMAND "${prefix}/${BINDIR}/${program}" --version
                  RESULT_VARIABLE status OUTPUT_VARIABLE version)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^${program} [0-9]")
    string(APPEND problems "the installed ${program} does not run: ${version}\n")
  endif()
  # The manual page carries the version the program prints (as jixgen's).
  string(STRIP "${version}" version)
  string(REGEX REPLACE "^[^ ]+ " "jixgen " version "${version}")
  if(EXISTS "${prefix}/${MANDIR}/man1/${program}.1")
    file(STRINGS "${prefix}/${MANDIR}/man1/${program}.1" title REGEX "^\\.TH ")
    string(FIND "${title}" "\"${version}\"" at)
    if(at EQUAL -1)
      string(APPEND problems "the manual page's title (${title}) does not carry \"${version}\"\n")
    endif()
  endif()
endforeach()
# The login program in sbin starts the jixgen in bin (which, without a
# terminal here, says so).
execute_process(COMMAND "${prefix}/${SBINDIR}/jixgen-login" -c "anything else" INPUT_FILE /dev/null
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT said MATCHES "^jixgen: ")
  string(APPEND problems "the installed jixgen-login did not start jixgen (${status}): ${said}\n")
endif()
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(LENGTH installed count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  string(APPEND problems "installed ${count} files, not ${wanted}: ${installed}\n")
endif()
file(REMOVE_RECURSE "${prefix}")
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}${log}")
endif()
