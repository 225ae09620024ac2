# The panel, strip and status-item commands over the windows' operations, with the
# app tests' temporary home.
bv_add_test(windows_commands_test app
  ${CMAKE_SOURCE_DIR}/tests/app/test_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp)
target_link_libraries(windows_commands_test PRIVATE bv::app)
