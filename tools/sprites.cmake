# The stand-in sprite set (two cats of drawn clips), made on request into the build tree:
#   cmake --build <dir> --target zephrane_sprites   then ZEPHRANE_ROOTS=<dir>/sprites
add_custom_target(zephrane_sprites
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/sprites/make_sprites.sh ${CMAKE_BINARY_DIR}/sprites
  COMMENT "Making the stand-in sprite set"
  VERBATIM)
