# The shell's own page commands, each family against the memory shell; error reports
# go to a loopback ingest.
find_package(PkgConfig REQUIRED)
pkg_check_modules(APP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
bv_add_test(app_shell_commands_test app
  ${CMAKE_CURRENT_LIST_DIR}/test_env.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_texts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sources_test.cpp)
target_link_libraries(app_shell_commands_test PRIVATE bv::app PkgConfig::APP_HTTPLIB)
