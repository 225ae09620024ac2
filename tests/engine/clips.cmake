# Platform seam, clip reader, clip decoder and premultiplication tests; their clips are
# made by the tests with the ffmpeg tool.
get_filename_component(_zephrane_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
if(NOT TARGET zephrane_testclips)
  add_library(zephrane_testclips STATIC ${CMAKE_CURRENT_LIST_DIR}/support/clip_maker.cpp)
  target_include_directories(zephrane_testclips PUBLIC ${_zephrane_root})
  target_compile_definitions(zephrane_testclips PRIVATE ZEPHRANE_SOURCE_DIR="${_zephrane_root}")
  target_link_libraries(zephrane_testclips PUBLIC bv::warnings)
endif()

pkg_check_modules(ZEPHRANE_TEST_AVCODEC REQUIRED IMPORTED_TARGET libavcodec)

bv_add_test(engine_platform_test engine ${CMAKE_CURRENT_LIST_DIR}/platform_test.cpp)
target_link_libraries(engine_platform_test PRIVATE zephrane::platform)

bv_add_test(engine_premultiply_test engine ${CMAKE_CURRENT_LIST_DIR}/premultiply_test.cpp)
target_link_libraries(engine_premultiply_test PRIVATE zephrane::core)

bv_add_test(engine_clip_reader_test engine ${CMAKE_CURRENT_LIST_DIR}/clip_reader_test.cpp)
target_link_libraries(engine_clip_reader_test PRIVATE zephrane::core zephrane_testclips)

bv_add_test(engine_clip_decoder_test engine ${CMAKE_CURRENT_LIST_DIR}/clip_decoder_test.cpp)
target_link_libraries(engine_clip_decoder_test PRIVATE zephrane::core zephrane_testclips PkgConfig::ZEPHRANE_TEST_AVCODEC)
target_compile_definitions(engine_clip_decoder_test PRIVATE ZEPHRANE_REF_DIR="${CMAKE_CURRENT_LIST_DIR}/ref")
