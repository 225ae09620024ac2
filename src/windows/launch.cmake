# The login-item migration from an older build's per-user service file.
target_sources(bv_windows PRIVATE ${CMAKE_CURRENT_LIST_DIR}/launch_agent.cpp)
target_link_libraries(bv_windows PUBLIC bv::core bv::shell)
