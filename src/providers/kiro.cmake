# The Kiro command-line usage read.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/kiro.cpp)
