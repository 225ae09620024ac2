# The gauge mapping, the provider cards and the page payloads with their golden files.
bv_add_test(refresh_gauges_test refresh ${CMAKE_CURRENT_LIST_DIR}/gauges_test.cpp)
target_link_libraries(refresh_gauges_test PRIVATE bv::refresh)
bv_add_test(refresh_payload_test refresh ${CMAKE_CURRENT_LIST_DIR}/payload_test.cpp)
target_link_libraries(refresh_payload_test PRIVATE bv::refresh bv::providers)
target_compile_definitions(refresh_payload_test PRIVATE
  BV_REFRESH_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
