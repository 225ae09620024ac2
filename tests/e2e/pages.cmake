# Both pages read through the accessibility bus: the welcome list with the real
# detection, and the strip the panel opens.
add_test(NAME pages_e2e
  COMMAND xvfb-run -a -n 207 -s "-screen 0 1920x1080x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/pages_e2e.py $<TARGET_FILE:bv_windows_e2e>
          ${CMAKE_CURRENT_BINARY_DIR}/pages-e2e)
set_tests_properties(pages_e2e PROPERTIES LABELS e2e TIMEOUT 240)

# The pages' scene in the real program: page-played clips, the stage kept in the
# page's storage across a restart, and the strip's room following it.
add_test(NAME scene_pages_e2e
  COMMAND xvfb-run -a -n 208 -s "-screen 0 1920x1080x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/scene_pages_e2e.py $<TARGET_FILE:bv_windows_e2e>
          ${CMAKE_CURRENT_BINARY_DIR}/scene-pages-e2e)
set_tests_properties(scene_pages_e2e PROPERTIES LABELS e2e TIMEOUT 300)
