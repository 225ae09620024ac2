# bench_engine_playback: the engine's playback figures side by side in one run (the
# on-screen one needs a display: run it under xvfb-run -a). Each
# source registers its own benchmarks; more join with
# target_sources(bench_engine_playback PRIVATE ...).
add_executable(bench_engine_playback
  ${CMAKE_CURRENT_LIST_DIR}/engine/compositing_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/onscreen_bench.cpp)
pkg_check_modules(ZEPHRANE_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
target_link_libraries(bench_engine_playback PRIVATE benchmark::benchmark_main zephrane::core zephrane::platform_gtk
  PkgConfig::ZEPHRANE_BENCH_GTK bv::warnings)
