# The Antigravity reader against the fake language server, found through the real ps and
# lsof (or /proc). ps shows every fake on the machine, so these programs run one at a time.
pkg_check_modules(ANTIGRAVITY_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(language_server_fake ${CMAKE_SOURCE_DIR}/tests/fakes/language_server_fake.cpp)
target_link_libraries(language_server_fake PRIVATE PkgConfig::ANTIGRAVITY_HTTPLIB Threads::Threads)

add_executable(providers_antigravity_test ${CMAKE_CURRENT_LIST_DIR}/antigravity_test.cpp
  $<TARGET_OBJECTS:bv_test_main>)
target_link_libraries(providers_antigravity_test PRIVATE bv::providers GTest::gtest GTest::gmock
  bv::warnings PkgConfig::ANTIGRAVITY_HTTPLIB)
target_include_directories(providers_antigravity_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(providers_antigravity_test PRIVATE
  BV_LANGUAGE_SERVER_FAKE="$<TARGET_FILE:language_server_fake>"
  BV_READINGS="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures/readings")
add_dependencies(providers_antigravity_test language_server_fake)
gtest_discover_tests(providers_antigravity_test PROPERTIES LABELS providers
  RESOURCE_LOCK language_server DISCOVERY_TIMEOUT 60)
