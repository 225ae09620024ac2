# The Copilot reader through the fake gh and through the app token on loopback. A zone far
# east of UTC shows any month taken from local time instead of UTC.
add_executable(providers_copilot_test ${CMAKE_CURRENT_LIST_DIR}/copilot_test.cpp
               $<TARGET_OBJECTS:bv_test_main>)
target_link_libraries(providers_copilot_test PRIVATE bv::providers GTest::gtest bv::warnings
                      PkgConfig::PROVIDERS_HTTPLIB)
target_include_directories(providers_copilot_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(providers_copilot_test PRIVATE
  BV_PROVIDERS_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
  BV_REFRESH_FIXTURES="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures")
gtest_discover_tests(providers_copilot_test DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS providers ENVIRONMENT TZ=Pacific/Kiritimati)
