# Tests of the Claude Code readers against the fake tool (run under the real nice); ctest
# hands the test program a canary variable that must never reach the tool.
foreach(name claude_usage)
  add_executable(providers_${name}_test ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
    $<TARGET_OBJECTS:bv_test_main>)
  target_link_libraries(providers_${name}_test PRIVATE bv::providers GTest::gtest GTest::gmock
    bv::warnings)
  target_include_directories(providers_${name}_test PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(providers_${name}_test PRIVATE
    BV_FAKE_CLAUDE="${CMAKE_CURRENT_LIST_DIR}/fakes/claude"
    BV_READINGS="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures/readings")
  gtest_discover_tests(providers_${name}_test PROPERTIES LABELS providers
    ENVIRONMENT BV_TEST_CANARY=present DISCOVERY_TIMEOUT 60)
endforeach()
