# The Manus credits reader.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/manus.cpp)
