# Where the running program finds the files it ships (the sprite sets under revazeru/).
set(BV_RESOURCE_DIR "${CMAKE_BINARY_DIR}/resources" CACHE PATH "The program's resource folder")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/path_service.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS BV_RESOURCE_DIR="${BV_RESOURCE_DIR}")
# Services the engine bridge needs of the shell: folder listings.
target_sources(bv_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/folder_listing.cpp)
