# Failure-text cleaning and redaction over a large, hostile tool output.
add_executable(bench_core_text ${CMAKE_CURRENT_LIST_DIR}/core/text_bench.cpp)
target_link_libraries(bench_core_text PRIVATE benchmark::benchmark bv::core bv::warnings)
