# The context, its permission table and the asset table's lookup.
pkg_check_modules(BV_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
target_sources(bv_config PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/semver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_icon.cpp)
target_link_libraries(bv_config PUBLIC bv::shell bv::core PRIVATE PkgConfig::BV_BROTLIDEC)
