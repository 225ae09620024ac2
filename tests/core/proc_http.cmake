# Tests of the child-process runner and the HTTP client.
pkg_check_modules(PROC_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
bv_add_test(core_process_test core ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp)
target_link_libraries(core_process_test PRIVATE bv::core)
bv_add_test(core_http_test core ${CMAKE_CURRENT_LIST_DIR}/http_test.cpp)
target_link_libraries(core_http_test PRIVATE bv::core PkgConfig::PROC_HTTPLIB)
