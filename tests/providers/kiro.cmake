# The Kiro usage read against the fake kiro-cli.
bv_add_test(providers_kiro_test providers ${CMAKE_CURRENT_LIST_DIR}/kiro_test.cpp)
target_link_libraries(providers_kiro_test PRIVATE bv::providers)
target_compile_definitions(providers_kiro_test PRIVATE
  BV_FAKE_KIRO="${CMAKE_CURRENT_LIST_DIR}/fakes/kiro-cli"
  BV_READINGS="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures/readings")
