# The background readers of Antigravity and Codex.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/background.cpp)
