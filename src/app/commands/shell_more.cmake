# The shell's own page commands: settings and history texts, notify, login item, links,
# page errors, hooks, sources, error-report language, refresh and task bar.
target_sources(bv_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/autostart_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/links.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_lang.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refresh_commands.cpp)
