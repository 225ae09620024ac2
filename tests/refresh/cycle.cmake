# The refresh cycle: due rules, result table, cache files, read dispatch, the cycle
# itself, the demonstration run and the phone snapshot.
pkg_check_modules(CYCLE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
foreach(name cycle due result_table cache_files dispatch demo)
  bv_add_test(refresh_${name}_test refresh ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
  target_link_libraries(refresh_${name}_test PRIVATE bv::refresh)
endforeach()
target_link_libraries(refresh_dispatch_test PRIVATE PkgConfig::CYCLE_HTTPLIB)
