# Tool-runner benchmarks.
add_executable(bench_core_proc ${CMAKE_CURRENT_LIST_DIR}/core/process_bench.cpp)
target_link_libraries(bench_core_proc PRIVATE benchmark::benchmark bv::core bv::warnings)
