# The GitHub device sign-in and its stored token.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/github_app.cpp)
