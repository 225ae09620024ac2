# bench_engine_playback: the engine's playback figures side by side in one run. Each
# source registers its own benchmarks; more join with
# target_sources(bench_engine_playback PRIVATE ...).
add_executable(bench_engine_playback ${CMAKE_CURRENT_LIST_DIR}/engine/compositing_bench.cpp)
target_link_libraries(bench_engine_playback PRIVATE benchmark::benchmark_main zephrane::core zephrane::platform_gtk
  bv::warnings)
