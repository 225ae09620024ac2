# The account store, the per-account reads, the account pass and the account commands'
# work, against fake tools; the poll log goes to a folder of the build.
bv_add_test(providers_accounts_test providers ${CMAKE_CURRENT_LIST_DIR}/accounts_test.cpp)
target_link_libraries(providers_accounts_test PRIVATE bv::providers)

foreach(name account_ops account_reads)
  add_executable(providers_${name}_test ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
    $<TARGET_OBJECTS:bv_test_main>)
  target_link_libraries(providers_${name}_test PRIVATE bv::providers GTest::gtest GTest::gmock
    bv::warnings)
  target_include_directories(providers_${name}_test PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(providers_${name}_test PRIVATE
    BV_PROVIDERS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
    BV_FAKE_CLAUDE="${CMAKE_CURRENT_LIST_DIR}/fakes/claude"
    BV_REFRESH_FIXTURES="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures"
    BV_REFRESH_GOLDEN="${CMAKE_SOURCE_DIR}/tests/refresh/golden")
  gtest_discover_tests(providers_${name}_test PROPERTIES LABELS providers
    ENVIRONMENT "XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/state-${name}" DISCOVERY_TIMEOUT 60)
endforeach()
