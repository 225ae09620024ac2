# The cat: playback and switching, the per-tick advance, picture geometry.
target_sources(zephrane_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cat_tick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cat_geometry.cpp)
