# The desktop notifier against a stand-in notification server. Every test runs on a
# session bus of its own, so that tests running side by side never meet.
pkg_check_modules(LINK_GIO REQUIRED IMPORTED_TARGET gio-2.0)
# The runner must be known when the test list is made, so it is set before the target.
set(CMAKE_CROSSCOMPILING_EMULATOR "dbus-run-session;--")
bv_add_test(link_desktop_notifier_test link ${CMAKE_CURRENT_LIST_DIR}/desktop_notifier_test.cpp)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
target_link_libraries(link_desktop_notifier_test PRIVATE bv::shell_gtk PkgConfig::LINK_GIO)
