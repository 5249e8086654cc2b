# What the browser test (tests/browser/run) compares the page with: the
# program's screens on the headless host.
add_executable(headless_screen "${CMAKE_CURRENT_LIST_DIR}/../tools/headless_screen.cpp")
target_link_libraries(headless_screen PRIVATE flow host_headless host_vt)
set_target_properties(headless_screen PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${JIXGEN_OUTPUT_DIR}")
