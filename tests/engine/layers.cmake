# The layer tree, the layer renderer, pool slack, and the cairo compositor (drawn into
# image surfaces: no display needed).
bv_add_test(engine_layer_tree_test engine ${CMAKE_CURRENT_LIST_DIR}/layer_tree_test.cpp)
target_link_libraries(engine_layer_tree_test PRIVATE zephrane::platform)

bv_add_test(engine_layer_renderer_test engine ${CMAKE_CURRENT_LIST_DIR}/layer_renderer_test.cpp)
target_link_libraries(engine_layer_renderer_test PRIVATE zephrane::core)

bv_add_test(engine_pool_slack_test engine ${CMAKE_CURRENT_LIST_DIR}/pool_slack_test.cpp)
target_link_libraries(engine_pool_slack_test PRIVATE zephrane::core zephrane_testclips)

bv_add_test(engine_compositor_test engine ${CMAKE_CURRENT_LIST_DIR}/compositor_test.cpp)
target_link_libraries(engine_compositor_test PRIVATE zephrane::core zephrane::platform_gtk)
