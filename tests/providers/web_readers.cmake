# The answer readers and conversions of the key-based sources, as tables. A zone far
# from UTC shows any month taken from local time instead of UTC.
add_executable(providers_web_readers_test ${CMAKE_CURRENT_LIST_DIR}/web_readers_test.cpp
               $<TARGET_OBJECTS:bv_test_main>)
target_link_libraries(providers_web_readers_test PRIVATE bv::providers GTest::gtest bv::warnings)
target_include_directories(providers_web_readers_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(providers_web_readers_test PRIVATE
  BV_REFRESH_FIXTURES="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures")
gtest_discover_tests(providers_web_readers_test DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS providers ENVIRONMENT TZ=Pacific/Kiritimati)
