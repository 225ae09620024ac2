# The panel and strip windows over the shell: making, showing and placing them, the
# item lists, the pointer watchers and the status item's place.
target_sources(bv_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/item_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_place.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strip_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchers.cpp)
target_link_libraries(bv_windows PUBLIC bv::refresh)
