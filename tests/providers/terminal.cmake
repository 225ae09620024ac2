# Tests of the terminal sign-in: the line, the choice of terminal, a real launch.
bv_add_test(providers_terminal_test providers ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp)
target_link_libraries(providers_terminal_test PRIVATE bv::providers)
target_compile_definitions(providers_terminal_test PRIVATE
  BV_FAKE_CLAUDE="${CMAKE_CURRENT_LIST_DIR}/fakes/claude")
