# Bodies of the parrot scene's commands.
target_sources(bv_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scene.cpp)
target_link_libraries(bv_app PUBLIC bv::scene)
