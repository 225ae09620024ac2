# The GitHub device sign-in and its stored token; one case uses the session's keyring.
bv_add_test(providers_github_test providers KEYRING ${CMAKE_CURRENT_LIST_DIR}/github_test.cpp)
target_link_libraries(providers_github_test PRIVATE bv::app PkgConfig::PROVIDERS_HTTPLIB)
