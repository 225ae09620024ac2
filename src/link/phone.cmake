# The phone store and secrets, the pending pairing and the phone commands, the relay.
target_sources(bv_link PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/phone_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay.cpp)
target_link_libraries(bv_link PUBLIC bv::core)
