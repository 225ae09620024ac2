# Conversation-log token scan.
bv_add_test(refresh_log_scan_test refresh ${CMAKE_CURRENT_LIST_DIR}/log_scan_test.cpp)
target_link_libraries(refresh_log_scan_test PRIVATE bv::refresh)
