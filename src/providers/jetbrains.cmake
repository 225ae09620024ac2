# The JetBrains AI quota reader.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/jetbrains.cpp)
