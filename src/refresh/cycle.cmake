# The refresh cycle: result table, due rules, read dispatch, cache files, the
# demonstration run, the phone snapshot and the heartbeat's cycle.
target_sources(bv_refresh PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/result_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/due.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cache_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/heartbeat.cpp)
target_link_libraries(bv_refresh PUBLIC bv::core bv::shell)
