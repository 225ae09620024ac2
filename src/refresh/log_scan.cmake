# Conversation-log token scan (simdjson only for its UTF-8 check).
find_package(simdjson REQUIRED)
target_sources(bv_refresh PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/log_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_scan_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_scan_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_scan_simd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_scan_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_scan_ids.cpp)
target_link_libraries(bv_refresh PUBLIC bv::core bv::shell simdjson::simdjson)
