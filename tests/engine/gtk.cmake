# The GTK view in a real window under Xvfb, at scale factors 1 and 2.
pkg_check_modules(ZEPHRANE_TEST_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(engine_gtk_view_test ${CMAKE_CURRENT_LIST_DIR}/gtk_view_test.cpp $<TARGET_OBJECTS:bv_test_main>)
target_link_libraries(engine_gtk_view_test PRIVATE zephrane::core zephrane::platform_gtk PkgConfig::ZEPHRANE_TEST_GTK
  GTest::gtest bv::warnings)
target_include_directories(engine_gtk_view_test PRIVATE ${CMAKE_SOURCE_DIR})
add_test(NAME engine_gtk_view COMMAND xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:engine_gtk_view_test>)
add_test(NAME engine_gtk_view_scale2
  COMMAND xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:engine_gtk_view_test> --gtest_filter=*screenshot*)
set_tests_properties(engine_gtk_view PROPERTIES LABELS e2e TIMEOUT 120 ENVIRONMENT NO_AT_BRIDGE=1)
set_tests_properties(engine_gtk_view_scale2 PROPERTIES LABELS e2e TIMEOUT 120 ENVIRONMENT "GDK_SCALE=2;NO_AT_BRIDGE=1")
