# Queues, groups, timers, media clock and pixel buffers, real and fake.
target_sources(zephrane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/real_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake/fake_platform.cpp)
