# The shell's own page commands, each family against the memory shell; error reports
# go to a loopback ingest.
find_package(PkgConfig REQUIRED)
pkg_check_modules(APP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
bv_add_test(app_shell_commands_test app
  ${CMAKE_CURRENT_LIST_DIR}/test_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_texts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sources_test.cpp)
target_link_libraries(app_shell_commands_test PRIVATE bv::app PkgConfig::APP_HTTPLIB)

# notify against a stand-in notification server, each case on a session bus of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR "dbus-run-session;--")
bv_add_test(app_notify_desktop_test app
  ${CMAKE_CURRENT_LIST_DIR}/test_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_desktop_test.cpp)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
target_link_libraries(app_notify_desktop_test PRIVATE bv::app bv::shell_gtk PkgConfig::APP_HTTPLIB)
