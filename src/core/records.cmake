# Settings reads, the poll log, failure cleaning, redaction and error reports.
target_sources(bv_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/poll_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_clean.cpp
  ${CMAKE_CURRENT_LIST_DIR}/redact.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_sender.cpp)
