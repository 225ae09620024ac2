# The cat (playback, per-tick advance, geometry) and the engine's frame clock and summary.
foreach(t cat cat_geometry engine_clock engine_summary)
  bv_add_test(engine_${t}_test engine ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp)
  target_link_libraries(engine_${t}_test PRIVATE zephrane::core zephrane_testclips)
endforeach()
