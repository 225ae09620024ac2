# Child-process runner and HTTP client.
find_package(CURL REQUIRED)
find_package(date REQUIRED)
target_sources(bv_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http.cpp)
target_link_libraries(bv_core PUBLIC CURL::libcurl date::date date::date-tz)
