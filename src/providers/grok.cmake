# The Grok agent reader: its JSON-RPC helpers and the billing reading.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/grok.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grok_rpc.cpp ${CMAKE_CURRENT_LIST_DIR}/grok_billing.cpp)
