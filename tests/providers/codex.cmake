# The Codex app-server reader and the codex finder, against the fake codex.
bv_add_test(providers_codex_test providers ${CMAKE_CURRENT_LIST_DIR}/codex_test.cpp)
target_link_libraries(providers_codex_test PRIVATE bv::providers)
target_compile_definitions(providers_codex_test PRIVATE
  BV_PROVIDERS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
  BV_REFRESH_FIXTURES="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures")
