# The key commands and the GitHub sign-in commands.
target_sources(bv_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/github.cpp)
