# The Antigravity language-server reader.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/antigravity.cpp)
