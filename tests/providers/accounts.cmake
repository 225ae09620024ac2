# The account store, the per-account reads, the account pass and the account commands' parts.
bv_add_test(providers_accounts_test providers ${CMAKE_CURRENT_LIST_DIR}/accounts_test.cpp)
target_link_libraries(providers_accounts_test PRIVATE bv::providers)
