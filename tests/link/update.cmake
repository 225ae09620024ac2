# The updater against an HTTPS stand-in, with keys and signatures by minisign.
pkg_check_modules(LINK_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(OpenSSL REQUIRED)
bv_add_test(link_updater_test link ${CMAKE_CURRENT_LIST_DIR}/updater_test.cpp)
target_link_libraries(link_updater_test PRIVATE bv::link PkgConfig::LINK_HTTPLIB PkgConfig::LINK_ARCHIVE
  OpenSSL::SSL OpenSSL::Crypto)

# The bv_update tool (never installed), the tiny build it restarts into, and their test
# on a session bus of its own.
pkg_check_modules(LINK_UPDATE_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(bv_update ${CMAKE_CURRENT_LIST_DIR}/bv_update.cpp)
target_include_directories(bv_update PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bv_update PRIVATE bv::link bv::shell_gtk PkgConfig::LINK_UPDATE_GIO bv::warnings)
add_executable(link_update_probe ${CMAKE_CURRENT_LIST_DIR}/update_probe.cpp)
target_include_directories(link_update_probe PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(link_update_probe PRIVATE bv::core PkgConfig::LINK_UPDATE_GIO bv::warnings)
set(CMAKE_CROSSCOMPILING_EMULATOR "dbus-run-session;--")
bv_add_test(link_update_exec_test link ${CMAKE_CURRENT_LIST_DIR}/update_exec_test.cpp)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
add_dependencies(link_update_exec_test bv_update link_update_probe)
target_compile_definitions(link_update_exec_test PRIVATE
  BV_UPDATE_TOOL="$<TARGET_FILE:bv_update>" BV_UPDATE_PROBE="$<TARGET_FILE:link_update_probe>")
target_link_libraries(link_update_exec_test PRIVATE bv::link PkgConfig::LINK_HTTPLIB PkgConfig::LINK_ARCHIVE
  OpenSSL::SSL OpenSSL::Crypto)
