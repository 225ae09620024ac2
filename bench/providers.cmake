# Provider-reader benchmarks: the Kiro parse of a worst-case usage text beside one pass of
# its escape pattern.
add_executable(bench_providers_kiro ${CMAKE_CURRENT_LIST_DIR}/providers/kiro_bench.cpp)
target_link_libraries(bench_providers_kiro PRIVATE benchmark::benchmark bv::providers bv::warnings)
