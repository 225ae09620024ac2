# The panel page in the real program, demonstration on: the windows' test tool records
# the page's commands and the events sent, and the test reads the record.
add_test(NAME panel_e2e
  COMMAND xvfb-run -a -n 190 -s "-screen 0 1920x1080x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/panel_e2e.py $<TARGET_FILE:bv_windows_e2e>
          ${CMAKE_CURRENT_BINARY_DIR}/panel-e2e)
set_tests_properties(panel_e2e PROPERTIES LABELS e2e TIMEOUT 240)
