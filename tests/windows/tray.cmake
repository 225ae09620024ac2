bv_add_test(windows_tray_test shell
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_item_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_image_test.cpp)
target_link_libraries(windows_tray_test PRIVATE bv::windows)
