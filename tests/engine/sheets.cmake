# Sprite sheets, root curves, pose words, the engine log and the tick guard.
foreach(t sprite_sheet root_curve pose_words engine_log tick_guard)
  bv_add_test(engine_${t}_test engine ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp)
  target_link_libraries(engine_${t}_test PRIVATE zephrane::core)
endforeach()
target_compile_definitions(engine_sprite_sheet_test PRIVATE
  BV_MAKE_SPRITES="${CMAKE_SOURCE_DIR}/tools/sprites/make_sprites.sh")
