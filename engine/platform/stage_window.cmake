# The stage's child window seam and its test double.
target_sources(zephrane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/stage_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake/fake_stage_window.cpp)
