# The applicants of the SSH hosting test (tests/ssh_hosting_test.sh): SSH
# clients in pseudo-terminals, read back through libvterm.
if(TARGET jixgen_tests)
  find_package(Threads REQUIRED)
  add_executable(ssh_applicants "${CMAKE_CURRENT_LIST_DIR}/../tools/ssh_applicants.cpp")
  target_link_libraries(ssh_applicants PRIVATE PkgConfig::VTERM util Threads::Threads)
  target_compile_definitions(ssh_applicants PRIVATE JIXGEN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(ssh_applicants PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${JIXGEN_OUTPUT_DIR}")
endif()
