# Frame extents and their cache files.
bv_add_test(engine_extents_test engine ${CMAKE_CURRENT_LIST_DIR}/extents_test.cpp)
target_link_libraries(engine_extents_test PRIVATE zephrane::core zephrane_testclips)
