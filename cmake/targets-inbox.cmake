# jixgen-inbox in the test suite: its components and the program itself,
# run by tests/jixgen_inbox_test.cpp, and its manual page, linted as
# jixgen's is.
if(TARGET jixgen_tests AND TARGET jixgen-inbox)
  target_link_libraries(jixgen_tests PRIVATE inbox)
  target_compile_definitions(jixgen_tests PRIVATE JIXGEN_INBOX_BINARY="$<TARGET_FILE:jixgen-inbox>")
  add_dependencies(jixgen_tests jixgen-inbox)
  add_test(NAME inbox_man_page_lint
           COMMAND "${CMAKE_COMMAND}" -D "PAGE=${CMAKE_BINARY_DIR}/jixgen-inbox.1"
                   -D "SECTIONS=NAME;SYNOPSIS;DESCRIPTION;COMMANDS;OPTIONS;ENVIRONMENT;FILES;EXIT STATUS;EXAMPLES"
                   -P "${CMAKE_SOURCE_DIR}/tests/cmake/man_page_lint.cmake")
endif()
