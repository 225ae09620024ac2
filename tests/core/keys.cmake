# Tests of the provider table, detection, key store and keyed requests.
pkg_check_modules(KEYS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
bv_add_test(core_providers_test core ${CMAKE_CURRENT_LIST_DIR}/providers_test.cpp)
target_link_libraries(core_providers_test PRIVATE bv::core)
bv_add_test(core_keystore_test core KEYRING ${CMAKE_CURRENT_LIST_DIR}/keystore_test.cpp)
target_link_libraries(core_keystore_test PRIVATE bv::core)
bv_add_test(core_keyed_test core ${CMAKE_CURRENT_LIST_DIR}/keyed_test.cpp)
target_link_libraries(core_keyed_test PRIVATE bv::core PkgConfig::KEYS_HTTPLIB)
