# Opening a tool's sign-in in a terminal window.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp)
