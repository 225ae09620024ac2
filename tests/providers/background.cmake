# The background readers of Antigravity and Codex: the account-query decision, the Codex
# read against the fake codex, and the installed Antigravity reader against the fake
# language server (found through the real ps, so it shares the fake's lock).
add_executable(providers_background_test ${CMAKE_CURRENT_LIST_DIR}/background_test.cpp
  $<TARGET_OBJECTS:bv_test_main>)
target_link_libraries(providers_background_test PRIVATE bv::providers GTest::gtest GTest::gmock
  bv::warnings)
target_include_directories(providers_background_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(providers_background_test PRIVATE
  BV_PROVIDERS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
  BV_LANGUAGE_SERVER_FAKE="$<TARGET_FILE:language_server_fake>"
  BV_READINGS="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures/readings")
add_dependencies(providers_background_test language_server_fake)
gtest_discover_tests(providers_background_test PROPERTIES LABELS providers
  RESOURCE_LOCK language_server DISCOVERY_TIMEOUT 60)
