# The engine bridge: one event on its whole road against a bare write and read of it, and
# a start to "loaded" for two cats. The engine is linked in, on its fake platform.
add_executable(bench_scene ${CMAKE_CURRENT_LIST_DIR}/scene/scene_bench.cpp)
target_link_libraries(bench_scene PRIVATE benchmark::benchmark bv::scene zephrane::stage bv::warnings)
target_include_directories(bench_scene PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(bench_scene PRIVATE BV_MAKE_SPRITES="${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh")
