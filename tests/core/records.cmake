# Settings, poll log, failure cleaning, redaction and error reports.
pkg_check_modules(RECORDS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
foreach(name settings poll_log error_clean redact error_report)
  bv_add_test(core_${name}_test core ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
  target_link_libraries(core_${name}_test PRIVATE bv::core)
endforeach()
target_link_libraries(core_error_report_test PRIVATE PkgConfig::RECORDS_HTTPLIB)
