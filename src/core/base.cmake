target_sources(bv_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/version.cpp)
