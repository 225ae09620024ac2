# Bodies of the start-now and auto-start commands.
target_sources(bv_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wake_commands.cpp)
target_link_libraries(bv_app PUBLIC bv::wake)
