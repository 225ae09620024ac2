bv_add_test(windows_window_steps_test windows ${CMAKE_CURRENT_LIST_DIR}/window_steps_test.cpp)
target_link_libraries(windows_window_steps_test PRIVATE bv::windows)
