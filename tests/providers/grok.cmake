# The Grok agent reader against the fake grok, and its JSON-RPC and billing helpers.
bv_add_test(providers_grok_test providers ${CMAKE_CURRENT_LIST_DIR}/grok_test.cpp)
target_link_libraries(providers_grok_test PRIVATE bv::providers)
target_compile_definitions(providers_grok_test PRIVATE
  BV_FAKE_GROK="${CMAKE_CURRENT_LIST_DIR}/fakes/grok"
  BV_READINGS="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures/readings")
