# Frame extents: measuring clips' opaque extents and their cache files.
target_sources(zephrane_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/extents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extents_cache.cpp)
