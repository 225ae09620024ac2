# The offline tick cost of the frame clock, beside the other playback figures when the
# playback benchmark program exists, else as a program of its own.
set(_zephrane_tick_bench ${CMAKE_CURRENT_LIST_DIR}/engine/offline_tick_bench.cpp)
if(TARGET bench_engine_playback)
  target_sources(bench_engine_playback PRIVATE ${_zephrane_tick_bench})
  target_link_libraries(bench_engine_playback PRIVATE zephrane_testclips)
else()
  add_executable(bench_engine_offline_tick ${_zephrane_tick_bench})
  target_link_libraries(bench_engine_offline_tick PRIVATE benchmark::benchmark_main zephrane::core zephrane_testclips
    bv::warnings)
endif()
