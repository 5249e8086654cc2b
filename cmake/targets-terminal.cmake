# A small program on the terminal host alone, run in a pseudo-terminal by
# the lifecycle tests and the benchmarks.
add_executable(term_demo "${CMAKE_CURRENT_LIST_DIR}/../tools/term_demo.cpp")
target_link_libraries(term_demo PRIVATE host_terminal)
set_target_properties(term_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${JIXGEN_OUTPUT_DIR}")

if(TARGET jixgen_tests)
  target_link_libraries(jixgen_tests PRIVATE util)
  add_dependencies(jixgen_tests term_demo)
  target_compile_definitions(jixgen_tests PRIVATE TERM_DEMO_BINARY="$<TARGET_FILE:term_demo>")
endif()
