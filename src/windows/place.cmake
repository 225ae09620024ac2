# Placement rules of the panel and the strip and the watchers' hit rounds (pure), the
# saved-place files, and the process-wide window values.
target_sources(bv_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/place_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_values.cpp)
target_link_libraries(bv_windows PUBLIC bv::core bv::shell)
