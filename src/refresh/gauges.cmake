# The gauge mapping, the provider cards and the two state payloads of the pages.
target_sources(bv_refresh PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gauges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/provider_payload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_payload.cpp)
target_link_libraries(bv_refresh PUBLIC bv::core bv::shell)
