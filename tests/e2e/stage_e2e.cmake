# The stage end to end: the real program with the stage test page, beside the engine
# library, under Xvfb with a generated sprite set; clicks are synthetic (XTest, xdotool).
include(${CMAKE_CURRENT_LIST_DIR}/engine_page_program.cmake)
bv_engine_page_program(brimvane_stage_e2e ${CMAKE_CURRENT_LIST_DIR}/stage_e2e_main.cpp
  PAGE_FROM ${CMAKE_CURRENT_LIST_DIR}/stage_page PAGE stage.html FILES stage.js)
add_test(NAME stage_e2e
  COMMAND xvfb-run -a -n 177 -s "-screen 0 1280x800x24" dbus-run-session --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/stage_e2e.py $<TARGET_FILE:brimvane_stage_e2e>
          ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh ${CMAKE_CURRENT_BINARY_DIR}/stage-e2e.png)
set_tests_properties(stage_e2e PROPERTIES LABELS e2e TIMEOUT 300)
