# The account commands.
target_sources(bv_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp)
