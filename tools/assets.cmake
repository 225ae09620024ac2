# The embedded asset table: the generator (built first) and the table it makes from
# frontend/, the library bv::embedded_assets that defines bv::kEmbeddedAssets.
pkg_check_modules(BV_ASSETGEN_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(BV_ASSETGEN_SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_executable(bv_asset_gen
  ${CMAKE_CURRENT_LIST_DIR}/assets/asset_gen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/asset_emit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/assets/asset_pack.cpp)
target_include_directories(bv_asset_gen PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(bv_asset_gen PRIVATE bv::core bv::warnings
  PkgConfig::BV_ASSETGEN_BROTLI PkgConfig::BV_ASSETGEN_SODIUM)

include(${CMAKE_CURRENT_LIST_DIR}/assets/embed.cmake)
include(${CMAKE_SOURCE_DIR}/frontend/assets.cmake)

bv_embed_assets(bv_embedded_assets
  SYMBOL bv::kEmbeddedAssets
  ROOT ${CMAKE_SOURCE_DIR}/frontend
  FILES ${BV_FRONTEND_FILES}
  PAGES /index.html /strip.html
  INLINE_SCRIPTS ${BV_SHELL_PAGE_SCRIPTS})
add_library(bv::embedded_assets ALIAS bv_embedded_assets)
target_link_libraries(bv_embedded_assets PUBLIC bv::config)
