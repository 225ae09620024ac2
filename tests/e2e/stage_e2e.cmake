# The stage end to end: the real program with the stage test page, beside the engine
# library, under Xvfb with a generated sprite set; clicks are synthetic (XTest, xdotool).
set(stage_e2e_stage ${CMAKE_CURRENT_BINARY_DIR}/stage_e2e_frontend)
bv_stage_frontend(${stage_e2e_stage} stage_e2e_files EXTRA_FROM ${CMAKE_CURRENT_LIST_DIR}/stage_page EXTRA stage.html stage.js)
bv_embed_assets(brimvane_stage_e2e_assets
  SYMBOL bv::kEmbeddedAssets
  ROOT ${stage_e2e_stage}
  FILES ${stage_e2e_files}
  PAGES /index.html /strip.html /stage.html
  INLINE_SCRIPTS ${BV_SHELL_PAGE_SCRIPTS})
target_link_libraries(brimvane_stage_e2e_assets PUBLIC bv::config)
add_dependencies(brimvane_stage_e2e_assets bv_world_pack)

add_executable(brimvane_stage_e2e ${CMAKE_CURRENT_LIST_DIR}/stage_e2e_main.cpp)
target_link_libraries(brimvane_stage_e2e PRIVATE bv::app_desktop brimvane_stage_e2e_assets bv::warnings)
set_target_properties(brimvane_stage_e2e PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
add_dependencies(brimvane_stage_e2e zephrane)
add_test(NAME stage_e2e
  COMMAND xvfb-run -a -n 177 -s "-screen 0 1280x800x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/stage_e2e.py $<TARGET_FILE:brimvane_stage_e2e>
          ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh ${CMAKE_CURRENT_BINARY_DIR}/stage-e2e.png)
set_tests_properties(stage_e2e PROPERTIES LABELS e2e TIMEOUT 300)
if(TARGET bv_revazeru_sprites)
  add_dependencies(brimvane_stage_e2e bv_revazeru_sprites)
endif()
