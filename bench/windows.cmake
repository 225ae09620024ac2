# The pointer watchers' cost per round beside a bare sleeping loop, and the status
# item's list unchanged against changed.
add_executable(bench_windows ${CMAKE_CURRENT_LIST_DIR}/windows/windows_bench.cpp)
target_link_libraries(bench_windows PRIVATE benchmark::benchmark bv::windows bv::shell bv::warnings)
target_include_directories(bench_windows PRIVATE ${CMAKE_SOURCE_DIR})
