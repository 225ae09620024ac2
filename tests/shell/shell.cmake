bv_add_test(shell_bridge_test shell
  ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_shell_test.cpp)
target_link_libraries(shell_bridge_test PRIVATE bv::shell)

bv_add_test(shell_plugin_commands_test shell ${CMAKE_CURRENT_LIST_DIR}/plugin_commands_test.cpp)
target_link_libraries(shell_plugin_commands_test PRIVATE bv::config bv::shell)

bv_add_test(shell_desktop_formats_test shell ${CMAKE_CURRENT_LIST_DIR}/desktop_formats_test.cpp)
target_link_libraries(shell_desktop_formats_test PRIVATE bv::shell_gtk)

# A real window under Xvfb on a private session bus: a page served through the
# application's scheme round-trips a command and an event, and meets the shell's
# page adapters (notification permission, a new-target link to the link opener).
add_executable(shell_gtk_smoke_test ${CMAKE_CURRENT_LIST_DIR}/gtk_smoke_test.cpp)
target_link_libraries(shell_gtk_smoke_test PRIVATE bv::shell_gtk bv::warnings)
target_include_directories(shell_gtk_smoke_test PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(shell_gtk_smoke_test PRIVATE BV_FRONTEND_DIR="${CMAKE_SOURCE_DIR}/frontend")
add_test(NAME shell_gtk_smoke COMMAND xvfb-run -a -n 140 dbus-run-session -- $<TARGET_FILE:shell_gtk_smoke_test>)
set_tests_properties(shell_gtk_smoke PROPERTIES LABELS e2e TIMEOUT 120)
