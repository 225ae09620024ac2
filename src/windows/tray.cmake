# The status item's records, gauge pictures and composed image (cairo and pango; no
# desktop toolkit).
pkg_check_modules(BV_TRAY_DRAW REQUIRED IMPORTED_TARGET cairo pangocairo)
target_sources(bv_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tray_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_image.cpp)
target_link_libraries(bv_windows PUBLIC bv::core bv::shell PRIVATE PkgConfig::BV_TRAY_DRAW)
