# The scene end to end: the real program with the scene test page, placed beside the
# engine library it loads, driven under Xvfb with a generated sprite set.
set(scene_e2e_stage ${CMAKE_CURRENT_BINARY_DIR}/scene_e2e_frontend)
bv_stage_frontend(${scene_e2e_stage} scene_e2e_files EXTRA_FROM ${CMAKE_CURRENT_LIST_DIR}/scene_page EXTRA scene.html scene.js)
bv_embed_assets(brimvane_scene_e2e_assets
  SYMBOL bv::kEmbeddedAssets
  ROOT ${scene_e2e_stage}
  FILES ${scene_e2e_files}
  PAGES /index.html /strip.html /scene.html
  INLINE_SCRIPTS ${BV_SHELL_PAGE_SCRIPTS})
target_link_libraries(brimvane_scene_e2e_assets PUBLIC bv::config)
add_dependencies(brimvane_scene_e2e_assets bv_world_pack)

add_executable(brimvane_scene_e2e ${CMAKE_CURRENT_LIST_DIR}/scene_e2e_main.cpp)
target_link_libraries(brimvane_scene_e2e PRIVATE bv::app_desktop brimvane_scene_e2e_assets bv::warnings)
set_target_properties(brimvane_scene_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
add_dependencies(brimvane_scene_e2e zephrane)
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
