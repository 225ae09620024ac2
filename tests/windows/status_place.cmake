bv_add_test(windows_status_place_test windows ${CMAKE_CURRENT_LIST_DIR}/status_place_test.cpp)
target_link_libraries(windows_status_place_test PRIVATE bv::windows)
