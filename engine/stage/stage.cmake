target_sources(zephrane_stage PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/world_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_pointer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_measure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_home.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_enter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_pair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/c_interface.cpp)
target_link_libraries(zephrane_stage PUBLIC zephrane::choreo zephrane::core zephrane::platform bv::core
  nlohmann_json::nlohmann_json)
