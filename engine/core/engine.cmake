# The engine's frame clock and its summary.
target_sources(zephrane_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/engine_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_summary.cpp)
