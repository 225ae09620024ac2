# The layer renderer: the cats' pictures on layers of the platform's layer tree.
target_sources(zephrane_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/layer_renderer.cpp)
