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
