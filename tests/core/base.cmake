bv_add_test(core_base_test core ${CMAKE_CURRENT_LIST_DIR}/version_test.cpp)
target_link_libraries(core_base_test PRIVATE bv::core)
