# ntfy messages.
target_sources(bv_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ntfy.cpp)
