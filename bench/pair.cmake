# The pair player's start beside a bare pass over the rows it walks, in bench_choreo. Its birds
# need real pictures on screen, so it waits for the clip maker's library.
if(TARGET bench_choreo AND TARGET zephrane_testclips)
  target_sources(bench_choreo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/choreo/pair_bench.cpp)
  target_link_libraries(bench_choreo PRIVATE zephrane::platform zephrane_testclips)
endif()
