# ntfy messages against a loopback stand-in for the service.
bv_add_test(link_ntfy_test link ${CMAKE_CURRENT_LIST_DIR}/ntfy_test.cpp)
target_link_libraries(link_ntfy_test PRIVATE bv::link PkgConfig::LINK_HTTPLIB)
