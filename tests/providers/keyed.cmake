# The key-based reads against the scripted loopback server.
pkg_check_modules(PROVIDERS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
bv_add_test(providers_keyed_test providers ${CMAKE_CURRENT_LIST_DIR}/keyed_test.cpp)
target_link_libraries(providers_keyed_test PRIVATE bv::providers PkgConfig::PROVIDERS_HTTPLIB)
bv_add_test(providers_keyed_save_test providers KEYRING ${CMAKE_CURRENT_LIST_DIR}/keyed_save_test.cpp)
target_link_libraries(providers_keyed_save_test PRIVATE bv::providers PkgConfig::PROVIDERS_HTTPLIB)
bv_add_test(providers_keyed_commands_test providers KEYRING ${CMAKE_CURRENT_LIST_DIR}/keyed_commands_test.cpp)
target_link_libraries(providers_keyed_commands_test PRIVATE bv::app PkgConfig::PROVIDERS_HTTPLIB)
