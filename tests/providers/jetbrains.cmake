# The JetBrains AI quota reader, on files of a temporary configuration folder.
bv_add_test(providers_jetbrains_test providers ${CMAKE_CURRENT_LIST_DIR}/jetbrains_test.cpp)
target_link_libraries(providers_jetbrains_test PRIVATE bv::providers)
target_compile_definitions(providers_jetbrains_test PRIVATE
  BV_REFRESH_FIXTURES="${CMAKE_SOURCE_DIR}/tests/refresh/fixtures")
