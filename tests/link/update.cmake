# The updater against an HTTPS stand-in, with keys and signatures by minisign.
pkg_check_modules(LINK_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(OpenSSL REQUIRED)
bv_add_test(link_updater_test link ${CMAKE_CURRENT_LIST_DIR}/updater_test.cpp)
target_link_libraries(link_updater_test PRIVATE bv::link PkgConfig::LINK_HTTPLIB PkgConfig::LINK_ARCHIVE
  OpenSSL::SSL OpenSSL::Crypto)
