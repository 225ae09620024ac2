# The world reader, the C interface and the stage on the fake platform.
bv_add_test(engine_world_reader_test engine ${CMAKE_CURRENT_LIST_DIR}/world_reader_test.cpp)
target_link_libraries(engine_world_reader_test PRIVATE zephrane::stage)
target_compile_definitions(engine_world_reader_test PRIVATE
  BV_WORLD_FILE="${CMAKE_SOURCE_DIR}/src/scene/revazeru_world.json")
bv_add_test(engine_c_interface_test engine ${CMAKE_CURRENT_LIST_DIR}/c_interface_test.cpp)
target_link_libraries(engine_c_interface_test PRIVATE zephrane::stage)
# The GTK child window and a stage on a real window, under Xvfb.
add_executable(engine_stage_gtk_test ${CMAKE_CURRENT_LIST_DIR}/stage_gtk_test.cpp $<TARGET_OBJECTS:bv_test_main>)
pkg_check_modules(ZEPHRANE_TEST_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(engine_stage_gtk_test PRIVATE zephrane::stage zephrane::platform_gtk
  PkgConfig::ZEPHRANE_TEST_GTK PkgConfig::ZEPHRANE_TEST_X11 GTest::gtest bv::warnings)
target_include_directories(engine_stage_gtk_test PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME engine_stage_gtk COMMAND xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:engine_stage_gtk_test>)
set_tests_properties(engine_stage_gtk PROPERTIES LABELS e2e TIMEOUT 120 ENVIRONMENT NO_AT_BRIDGE=1)
# The stage's layout, visibility, statistics, intents, events and pointer on the fake platform.
bv_add_test(engine_stage_test engine
  ${CMAKE_CURRENT_LIST_DIR}/stage_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_events_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stage_pointer_test.cpp)
target_link_libraries(engine_stage_test PRIVATE zephrane::stage zephrane_testclips)
