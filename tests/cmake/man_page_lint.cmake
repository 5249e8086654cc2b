# ctest: the manual page formats with no warning at all, through groff with
# every warning on and through man-db as `man --warnings` shows it.
#   cmake -D PAGE=man/jixgen.1 [-D "SECTIONS=NAME;SYNOPSIS;..."] -P man_page_lint.cmake
# SECTIONS are the sections the page must have; jixgen's by default.
find_program(GROFF groff REQUIRED)
execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}"
                RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww on ${PAGE}:\n${warnings}")
endif()
find_program(MAN man)
if(MAN)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 "${MAN}" --warnings -l "${PAGE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${PAGE}:\n${warnings}")
  endif()
  # Every section a reader looks for is there.
  if(NOT DEFINED SECTIONS)
    set(SECTIONS NAME SYNOPSIS DESCRIPTION OPTIONS SETTINGS ENVIRONMENT KEYS FILES "EXIT STATUS" EXAMPLES)
  endif()
  foreach(section IN LISTS SECTIONS)
    string(FIND "${page}" "\n${section}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${PAGE} has no ${section} section")
    endif()
  endforeach()
endif()
