# Bodies of the panel, strip and status-item commands.
target_sources(bv_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/windows_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_strip.cpp)
