# The world reader, the C interface and the stage on the fake platform.
bv_add_test(engine_world_reader_test engine ${CMAKE_CURRENT_LIST_DIR}/world_reader_test.cpp)
target_link_libraries(engine_world_reader_test PRIVATE zephrane::stage)
target_compile_definitions(engine_world_reader_test PRIVATE
  BV_WORLD_FILE="${CMAKE_SOURCE_DIR}/src/scene/revazeru_world.json")
bv_add_test(engine_c_interface_test engine ${CMAKE_CURRENT_LIST_DIR}/c_interface_test.cpp)
target_link_libraries(engine_c_interface_test PRIVATE zephrane::stage)
