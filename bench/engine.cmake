# Engine benchmarks: the clip codec comparison (writes bench/engine/CODECS.md) and the clip
# decoder figures (decode rate against the ffmpeg tool, premultiplication, memory).
get_filename_component(_zephrane_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT TARGET zephrane_testclips)
  add_library(zephrane_testclips STATIC ${_zephrane_root}/tests/engine/support/clip_maker.cpp)
  target_include_directories(zephrane_testclips PUBLIC ${_zephrane_root})
  target_compile_definitions(zephrane_testclips PRIVATE ZEPHRANE_SOURCE_DIR="${_zephrane_root}")
  target_link_libraries(zephrane_testclips PUBLIC bv::warnings)
endif()

add_executable(bench_engine_codecs ${CMAKE_CURRENT_LIST_DIR}/engine/codec_compare.cpp)
target_link_libraries(bench_engine_codecs PRIVATE zephrane::core zephrane_testclips fmt::fmt bv::warnings)
target_compile_definitions(bench_engine_codecs PRIVATE ZEPHRANE_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}/engine")

add_executable(bench_engine_clips ${CMAKE_CURRENT_LIST_DIR}/engine/clip_bench.cpp)
target_link_libraries(bench_engine_clips PRIVATE zephrane::core zephrane_testclips fmt::fmt bv::warnings)
