# The answer readers and gauge conversions of the six key-based sources.
target_sources(bv_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/costs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deepseek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kimi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minimax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openrouter.cpp)
