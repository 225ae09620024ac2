# Clip decoding: the FFmpeg reader, the decoder and the premultiplication kernels.
pkg_check_modules(ZEPHRANE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
target_sources(zephrane_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clip_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clip_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/premultiply.cpp)
target_link_libraries(zephrane_core PUBLIC zephrane::platform fmt::fmt PRIVATE PkgConfig::ZEPHRANE_FFMPEG)
