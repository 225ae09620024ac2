# The embedded asset table (the real one and a small generated fixture) and the
# permission table the bridge consults.
set(fixture ${CMAKE_CURRENT_BINARY_DIR}/asset_fixture)
file(CONFIGURE OUTPUT ${fixture}/page.html CONTENT "<!doctype html><p>fixture page</p>\n" @ONLY)
file(CONFIGURE OUTPUT ${fixture}/a/same.txt CONTENT "the same bytes in two folders\n" @ONLY)
file(CONFIGURE OUTPUT ${fixture}/b/same.txt CONTENT "the same bytes in two folders\n" @ONLY)
file(CONFIGURE OUTPUT ${fixture}/b/other.txt CONTENT "different bytes\n" @ONLY)
file(CONFIGURE OUTPUT ${fixture}/empty.txt CONTENT "" @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fixture_inline.js CONTENT "alert('Hello, world.');" @ONLY)
bv_embed_assets(shell_asset_fixture
  SYMBOL bv::test::kFixtureAssets
  ROOT ${fixture}
  FILES page.html a/same.txt b/same.txt b/other.txt empty.txt
  PAGES /page.html
  INLINE_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/fixture_inline.js)

include(${CMAKE_SOURCE_DIR}/frontend/assets.cmake)
include(${CMAKE_SOURCE_DIR}/tools/sprites/world_pack.cmake)
list(JOIN BV_FRONTEND_FILES "," frontend_files)
list(JOIN BV_WORLD_PACK_FILES "," world_files)
bv_add_test(shell_assets_test shell ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp)
target_link_libraries(shell_assets_test PRIVATE bv::embedded_assets shell_asset_fixture bv::config bv::core)
add_dependencies(shell_assets_test bv_asset_gen)
target_compile_definitions(shell_assets_test PRIVATE
  BV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  BV_ASSET_GEN="$<TARGET_FILE:bv_asset_gen>"
  BV_CMAKE="${CMAKE_COMMAND}"
  BV_FRONTEND_FILES="${frontend_files}"
  BV_WORLD_PACK_DIR="${BV_WORLD_PACK_DIR}"
  BV_WORLD_PACK_FILES="${world_files}")

bv_add_test(shell_permissions_test shell ${CMAKE_CURRENT_LIST_DIR}/permissions_test.cpp)
target_link_libraries(shell_permissions_test PRIVATE bv::config bv::shell)
