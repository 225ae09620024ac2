# The planner: settings, randomness, clip catalogue, fit simulation, idle routes, walks.
target_sources(zephrane_choreo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/choreographer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit_simulation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walk_planner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/walk_execution.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/predicates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/out_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sidesteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rehome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/later_stubs.cpp)
target_link_libraries(zephrane_choreo PUBLIC zephrane::core nlohmann_json::nlohmann_json)
