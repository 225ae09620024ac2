# The windows' end-to-end test tool: the real program that also takes commands on
# standard input, run on two displays side by side, once at scale 1 and once at 2.
add_executable(bv_windows_e2e ${CMAKE_CURRENT_LIST_DIR}/bv_windows_e2e.cpp)
target_link_libraries(bv_windows_e2e PRIVATE bv::app_desktop bv::embedded_assets bv::warnings)
target_include_directories(bv_windows_e2e PRIVATE ${CMAKE_SOURCE_DIR})
foreach(scale 1 2)
  add_test(NAME windows_e2e_scale${scale}
    COMMAND xvfb-run -a -n 18${scale} -s "-screen 0 2560x1024x24" dbus-run-session --
            /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/windows_e2e.py $<TARGET_FILE:bv_windows_e2e>
            ${scale} ${CMAKE_CURRENT_BINARY_DIR}/windows-e2e-${scale})
  set_tests_properties(windows_e2e_scale${scale} PROPERTIES LABELS e2e TIMEOUT 240)
endforeach()
