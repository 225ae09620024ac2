# Refresh-cycle benchmarks: the conversation-log scan over a generated corpus
# (bench/log_scan/compare.sh runs it beside another log reader).
add_executable(bench_log_scan ${CMAKE_CURRENT_LIST_DIR}/log_scan/log_scan_bench.cpp)
target_link_libraries(bench_log_scan PRIVATE bv::refresh bv::warnings)
set_target_properties(bench_log_scan PROPERTIES
  OUTPUT_NAME log_scan
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
