# The program's version for --version, and what the end-to-end tests need:
# forkpty() lives in libutil.
target_compile_definitions(jixgen PRIVATE
  JIXGEN_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
if(TARGET jixgen_tests)
  target_link_libraries(jixgen_tests PRIVATE util)
endif()
