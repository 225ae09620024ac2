# The scene end to end: the real program with the scene test page, placed beside the
# engine library it loads, driven under Xvfb with a generated sprite set.
include(${CMAKE_CURRENT_LIST_DIR}/engine_page_program.cmake)
bv_engine_page_program(brimvane_scene_e2e ${CMAKE_CURRENT_LIST_DIR}/scene_e2e_main.cpp
  PAGE_FROM ${CMAKE_CURRENT_LIST_DIR}/scene_page PAGE scene.html FILES scene.js)
add_test(NAME scene_e2e
  COMMAND xvfb-run -a -n 175 -s "-screen 0 1280x800x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/scene_e2e.py $<TARGET_FILE:brimvane_scene_e2e>
          ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh ${CMAKE_CURRENT_BINARY_DIR}/scene-e2e.png)
set_tests_properties(scene_e2e PROPERTIES LABELS e2e TIMEOUT 240)
add_test(NAME scene_e2e_builtin_roots
  COMMAND xvfb-run -a -n 176 -s "-screen 0 1280x800x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/scene_e2e.py $<TARGET_FILE:brimvane_scene_e2e>
          ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh ${CMAKE_CURRENT_BINARY_DIR}/scene-e2e-builtin.png builtin)
set_tests_properties(scene_e2e_builtin_roots PROPERTIES LABELS e2e TIMEOUT 240)
if(TARGET bv_world_pack)
  add_dependencies(brimvane_scene_e2e bv_world_pack)
endif()
