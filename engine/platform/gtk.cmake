# zephrane_platform_gtk: the layer tree on screen (cairo compositing in a GTK drawing area),
# display links on the GTK frame clock and the main-queue wakeup under the GLib loop. Its
# own target, so tests on the fake platform link no GTK.
pkg_check_modules(ZEPHRANE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(ZEPHRANE_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_library(zephrane_platform_gtk STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gtk/compositor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_stage_window.cpp)
add_library(zephrane::platform_gtk ALIAS zephrane_platform_gtk)
target_link_libraries(zephrane_platform_gtk
  PUBLIC zephrane::platform PkgConfig::ZEPHRANE_CAIRO bv::warnings
  PRIVATE PkgConfig::ZEPHRANE_GTK)
