# The desktop program's start-up time and idle memory, and the embedded asset lookup.
add_executable(brimvane_bench_app ${CMAKE_CURRENT_LIST_DIR}/shell/bench_app_main.cpp)
target_link_libraries(brimvane_bench_app PRIVATE bv::app_desktop bv::embedded_assets bv::warnings)

add_executable(bench_shell ${CMAKE_CURRENT_LIST_DIR}/shell/startup_bench.cpp)
target_link_libraries(bench_shell PRIVATE benchmark::benchmark bv::embedded_assets bv::warnings)
target_compile_definitions(bench_shell PRIVATE BV_BENCH_APP="$<TARGET_FILE:brimvane_bench_app>")
add_dependencies(bench_shell brimvane_bench_app)
