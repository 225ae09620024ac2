# Provider table, tool detection, key store and keyed requests.
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_sources(bv_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/providers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keystore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed.cpp)
target_link_libraries(bv_core PUBLIC PkgConfig::SECRET)
# The GitHub application's client id is a build setting; empty leaves the sign-in off.
set(BV_GITHUB_CLIENT_ID "" CACHE STRING "Client id of the GitHub application for device sign-in")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/detect.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "BV_GITHUB_CLIENT_ID=\"${BV_GITHUB_CLIENT_ID}\"")
