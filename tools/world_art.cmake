# The stand-in parrot world, drawn by bv_world_art whenever the program changes: the pages'
# pack (worlds/, worlds-sounds/) into BV_WORLD_PACK_DIR for the asset table, and the engine's
# sprite sets into the resource folder beside the program (revazeru/standin).
pkg_check_modules(BV_WORLD_ART REQUIRED IMPORTED_TARGET cairo libwebp)
add_executable(bv_world_art
  ${CMAKE_CURRENT_LIST_DIR}/sprites/world_art.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sprites/bird_art.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sprites/scenery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sprites/chirp.cpp)
target_include_directories(bv_world_art PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bv_world_art PRIVATE PkgConfig::BV_WORLD_ART nlohmann_json::nlohmann_json
  Threads::Threads bv::warnings)

include(${CMAKE_CURRENT_LIST_DIR}/sprites/world_pack.cmake)
set(BV_WORLD_SPRITE_DIR ${BV_RESOURCE_DIR}/revazeru/standin)
set(bv_world_outputs "")
foreach(file IN LISTS BV_WORLD_PACK_FILES)
  list(APPEND bv_world_outputs ${BV_WORLD_PACK_DIR}/${file})
endforeach()
foreach(file IN LISTS BV_WORLD_SPRITE_FILES)
  list(APPEND bv_world_outputs ${BV_WORLD_SPRITE_DIR}/${file})
endforeach()
add_custom_command(
  OUTPUT ${bv_world_outputs}
  COMMAND bv_world_art --pages ${BV_WORLD_PACK_DIR} --engine ${BV_WORLD_SPRITE_DIR}
          --codec ${CMAKE_CURRENT_LIST_DIR}/sprites/clip_codec.sh --jobs 3
  DEPENDS bv_world_art ${CMAKE_CURRENT_LIST_DIR}/sprites/clip_codec.sh
  COMMENT "Drawing the stand-in parrot world"
  VERBATIM)
add_custom_target(bv_world_pack ALL DEPENDS ${bv_world_outputs})
