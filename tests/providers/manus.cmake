# The Manus credits reader.
bv_add_test(providers_manus_test providers ${CMAKE_CURRENT_LIST_DIR}/manus_test.cpp)
target_link_libraries(providers_manus_test PRIVATE bv::providers PkgConfig::PROVIDERS_HTTPLIB)
target_compile_definitions(providers_manus_test PRIVATE
  BV_REFRESH_FIXTURES="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures")
