# The pair player: two-bird clips, their reader and fit, the seating of the birds.
target_sources(zephrane_choreo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pair_clips.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pair_seating.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pair_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pair_swap.cpp)
