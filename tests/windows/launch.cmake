bv_add_test(windows_launch_test app ${CMAKE_CURRENT_LIST_DIR}/launch_agent_test.cpp)
target_link_libraries(windows_launch_test PRIVATE bv::windows)
