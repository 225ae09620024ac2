bv_add_test(windows_place_test windows
  ${CMAKE_CURRENT_LIST_DIR}/placement_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/place_files_test.cpp)
target_link_libraries(windows_place_test PRIVATE bv::windows)
