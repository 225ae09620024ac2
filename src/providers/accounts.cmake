# The extra accounts: the account store and the sign-in profile texts.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/accounts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accounts_profile.cpp)
