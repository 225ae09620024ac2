# The pair player's tests: pair clips, seating, the start and the whole pair scene.
if(TARGET zephrane_choreo)
  foreach(t pair_clips pair_seating pair_start pair_scene)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/choreo/${t}_test.cpp)
      bv_add_test(choreo_${t}_test choreo ${CMAKE_CURRENT_LIST_DIR}/choreo/${t}_test.cpp)
      target_link_libraries(choreo_${t}_test PRIVATE zephrane_choreo_testing)
    endif()
  endforeach()
endif()
