# The shared helpers of the web-API readers, the target walk of the key-based sources,
# the key check and save, and their installation into the refresh cycle.
target_sources(bv_providers PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/keyed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_save.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_install.cpp)
