# The extra accounts: the account store, the sign-in profile texts, the account
# commands' work, and the per-account reads with the account pass.
target_sources(bv_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_reads.cpp)
