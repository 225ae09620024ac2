# Sprite sheets, root curves, pose words, the engine log and the tick guard.
target_sources(zephrane_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sprite_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/root_curve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pose_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tick_guard.cpp)
target_link_libraries(zephrane_core PUBLIC zephrane::platform nlohmann_json::nlohmann_json fmt::fmt)
