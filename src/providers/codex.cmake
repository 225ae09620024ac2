# The Codex app-server reader and the codex finder.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/codex.cpp)
