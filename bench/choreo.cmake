# The planner's costs on a synthetic two-bird sheet: the stage's three queries, one walk plan,
# and the fit simulation per picture beside the bare geometry calls it is built on.
if(TARGET zephrane_choreo)
  add_executable(bench_choreo ${CMAKE_CURRENT_LIST_DIR}/choreo/choreo_bench.cpp)
  target_link_libraries(bench_choreo PRIVATE benchmark::benchmark_main zephrane::choreo bv::warnings)
  target_include_directories(bench_choreo PRIVATE ${CMAKE_SOURCE_DIR})
endif()
