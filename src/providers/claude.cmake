# The Claude Code readers: usage, sign-in status, the read state and the main source's steps.
target_sources(bv_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/claude_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/claude_usage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_state.cpp)
