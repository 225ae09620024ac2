# The bridge, the engine's function table and the built-in world description.
set(bv_world_cpp ${CMAKE_CURRENT_BINARY_DIR}/builtin_world.cpp)
add_custom_command(
  OUTPUT ${bv_world_cpp}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_LIST_DIR}/revazeru_world.json -DOUT=${bv_world_cpp}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_world.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/revazeru_world.json ${CMAKE_CURRENT_LIST_DIR}/embed_world.cmake
  COMMENT "Embedding the built-in world description"
  VERBATIM)
target_sources(bv_scene PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_table.cpp
  ${bv_world_cpp})
target_link_libraries(bv_scene PUBLIC bv::core bv::shell ${CMAKE_DL_LIBS})

# The stand-in sprite set the program finds in its resource folder: one root,
# revazeru/standin, drawn by the sprite tool (it needs the ffmpeg program).
find_program(BV_FFMPEG ffmpeg)
if(BV_FFMPEG AND BV_RESOURCE_DIR)
  set(bv_sprites_stamp ${CMAKE_CURRENT_BINARY_DIR}/revazeru_sprites.stamp)
  add_custom_command(
    OUTPUT ${bv_sprites_stamp}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh ${BV_RESOURCE_DIR}/revazeru/standin
    COMMAND ${CMAKE_COMMAND} -E touch ${bv_sprites_stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh
    COMMENT "Drawing the stand-in sprite set of the revazeru world"
    VERBATIM)
  add_custom_target(bv_revazeru_sprites ALL DEPENDS ${bv_sprites_stamp})
endif()
