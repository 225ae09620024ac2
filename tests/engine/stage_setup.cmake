# The stage's measuring, sizing, home placement and entering, on the fake platform over
# sprite roots written by the tests.
add_library(zephrane_stage_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/support/sheet_stage.cpp)
target_link_libraries(zephrane_stage_testing PUBLIC zephrane::stage zephrane_testclips GTest::gtest)
target_include_directories(zephrane_stage_testing PUBLIC ${CMAKE_SOURCE_DIR})
foreach(t measure home enter)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/stage_${t}_test.cpp)
    bv_add_test(engine_stage_${t}_test engine ${CMAKE_CURRENT_LIST_DIR}/stage_${t}_test.cpp)
    target_link_libraries(engine_stage_${t}_test PRIVATE zephrane_stage_testing)
  endif()
endforeach()
