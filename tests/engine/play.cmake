# zephrane-play, the test tool that plays a clip in a window with the real engine (never
# installed), and the end-to-end test that runs it on the stand-in sprite set under Xvfb.
pkg_check_modules(ZEPHRANE_PLAY_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(zephrane-play ${CMAKE_CURRENT_LIST_DIR}/zephrane_play.cpp)
target_link_libraries(zephrane-play PRIVATE zephrane::core zephrane::platform_gtk PkgConfig::ZEPHRANE_PLAY_GTK
  bv::warnings)
target_include_directories(zephrane-play PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME engine_play_e2e
  COMMAND xvfb-run -a -s "-screen 0 1280x800x24"
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/play_e2e.py $<TARGET_FILE:zephrane-play>
          ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh)
set_tests_properties(engine_play_e2e PROPERTIES LABELS e2e TIMEOUT 180 ENVIRONMENT NO_AT_BRIDGE=1)
