# The shell's interfaces, the command bridge and the in-memory implementation go into
# bv_shell; the desktop implementation (GTK, WebKitGTK, GDBus, libnotify, libXss) is
# its own target, bv_shell_gtk, so only the program and its desktop tests link it.
target_sources(bv_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory/memory_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory/memory_shell.cpp)
target_link_libraries(bv_shell PUBLIC bv::core)

# The page scripts the shell adds to every page (BV_SHELL_PAGE_SCRIPTS), embedded byte
# for byte from their files.
set(bv_page_scripts ${BV_SHELL_PAGE_SCRIPTS})
set(bv_page_scripts_cpp ${CMAKE_CURRENT_BINARY_DIR}/page_scripts.cpp)
list(JOIN bv_page_scripts "," bv_page_script_files)
add_custom_command(
  OUTPUT ${bv_page_scripts_cpp}
  COMMAND ${CMAKE_COMMAND} -DOUT=${bv_page_scripts_cpp}
          -DSYMBOLS=kNotificationAdapter,kLinkAdapter -DFILES=${bv_page_script_files}
          -P ${CMAKE_CURRENT_LIST_DIR}/inject/embed_scripts.cmake
  DEPENDS ${bv_page_scripts} ${CMAKE_CURRENT_LIST_DIR}/inject/embed_scripts.cmake
  COMMENT "Embedding the shell's page scripts"
  VERBATIM)
target_sources(bv_shell PRIVATE ${bv_page_scripts_cpp})

pkg_check_modules(BV_DESKTOP REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 libnotify xscrnsaver x11 gio-2.0 gio-unix-2.0)
add_library(bv_shell_gtk STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gtk/autostart_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/gtk_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/restart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/status_notifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk/web_scheme.cpp)
add_library(bv::shell_gtk ALIAS bv_shell_gtk)
target_link_libraries(bv_shell_gtk PUBLIC bv::shell bv::warnings PRIVATE PkgConfig::BV_DESKTOP)
