bv_add_test(core_base_test core
  ${CMAKE_CURRENT_LIST_DIR}/version_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regex_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/async_test.cpp)
target_link_libraries(core_base_test PRIVATE bv::core)
