# The phone store, the phone commands and the relay, with a golden phone.json.
pkg_check_modules(LINK_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
bv_add_test(link_phone_test link KEYRING
  ${CMAKE_CURRENT_LIST_DIR}/phone_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_link_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_test.cpp)
target_link_libraries(link_phone_test PRIVATE bv::link PkgConfig::LINK_HTTPLIB)
target_compile_definitions(link_phone_test PRIVATE BV_LINK_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
