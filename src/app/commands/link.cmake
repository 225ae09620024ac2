# Bodies of the phone link, ntfy and update commands.
target_sources(bv_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/link_phone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_ntfy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_update.cpp)
target_link_libraries(bv_app PUBLIC bv::link)
