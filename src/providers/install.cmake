# The one installer of every provider reader.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/install.cpp)
target_link_libraries(bv_providers PUBLIC bv::core bv::shell bv::refresh)
