# The generated parrot world against its lists, the world description and the planner.
include(${CMAKE_SOURCE_DIR}/tools/sprites/world_pack.cmake)
list(JOIN BV_WORLD_PACK_FILES "," world_pack_files)
list(JOIN BV_WORLD_SPRITE_FILES "," world_sprite_files)
bv_add_test(engine_world_pack_test engine ${CMAKE_CURRENT_LIST_DIR}/world_pack_test.cpp)
target_link_libraries(engine_world_pack_test PRIVATE zephrane::stage)
add_dependencies(engine_world_pack_test bv_world_pack)
target_compile_definitions(engine_world_pack_test PRIVATE
  BV_WORLD_ART="$<TARGET_FILE:bv_world_art>"
  BV_CLIP_CODEC="${CMAKE_SOURCE_DIR}/tools/sprites/clip_codec.sh"
  BV_WORLD_FILE="${CMAKE_SOURCE_DIR}/src/scene/revazeru_world.json"
  BV_WORLD_PACK_DIR="${BV_WORLD_PACK_DIR}"
  BV_WORLD_SPRITE_DIR="${BV_RESOURCE_DIR}/revazeru/standin"
  BV_WORLD_PACK_FILES="${world_pack_files}"
  BV_WORLD_SPRITE_FILES="${world_sprite_files}")
