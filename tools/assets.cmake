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

# The front end and the generated parrot world, staged into one folder and embedded whole.
set(bv_frontend_stage ${CMAKE_BINARY_DIR}/frontend_stage)
bv_stage_frontend(${bv_frontend_stage} bv_frontend_staged)
bv_embed_assets(bv_embedded_assets
  SYMBOL bv::kEmbeddedAssets
  ROOT ${bv_frontend_stage}
  FILES ${bv_frontend_staged}
  PAGES /index.html /strip.html
  INLINE_SCRIPTS ${BV_SHELL_PAGE_SCRIPTS})
add_dependencies(bv_embedded_assets bv_world_pack)
add_library(bv::embedded_assets ALIAS bv_embedded_assets)
target_link_libraries(bv_embedded_assets PUBLIC bv::config)
