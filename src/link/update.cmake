# The signed updater: signature check, safe unpacking, check and install.
pkg_check_modules(BV_LINK_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(BV_LINK_SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_sources(bv_link PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/update_signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_unpack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_commands.cpp)
target_link_libraries(bv_link PUBLIC bv::config PRIVATE PkgConfig::BV_LINK_ARCHIVE PkgConfig::BV_LINK_SODIUM)
