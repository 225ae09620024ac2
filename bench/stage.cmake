# The stage's costs for two birds: a relayout with the home layout beside the bare fit
# simulations it makes, and the per-tick face check.
if(TARGET zephrane_stage AND TARGET zephrane_testclips)
  add_executable(bench_stage ${CMAKE_CURRENT_LIST_DIR}/stage/stage_bench.cpp)
  target_link_libraries(bench_stage PRIVATE benchmark::benchmark_main zephrane::stage zephrane_testclips bv::warnings)
  target_include_directories(bench_stage PRIVATE ${CMAKE_SOURCE_DIR})
endif()
