# The shared library, put beside the application's executable, where the bridge looks.
add_library(zephrane SHARED ${CMAKE_CURRENT_LIST_DIR}/library_main.cpp)
target_link_libraries(zephrane PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zephrane::stage>" zephrane::platform_gtk
  bv::warnings)
target_include_directories(zephrane PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_link_options(zephrane PRIVATE -Wl,--as-needed -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
set_target_properties(zephrane PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/exports.map
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
# zephrane.h must stay plain C: one C file includes it.
add_library(zephrane_c_header_check OBJECT ${CMAKE_CURRENT_LIST_DIR}/c_header_check.c)
target_include_directories(zephrane_c_header_check PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(zephrane_c_header_check PRIVATE -std=c99 -Wall -Wextra -Werror -pedantic)
add_dependencies(zephrane zephrane_c_header_check)
