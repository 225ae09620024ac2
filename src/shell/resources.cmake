# Services the engine bridge needs of the shell: folder listings. The resource folder is
# resources/ beside the program (the build fills BV_RESOURCE_DIR, tools/world_art.cmake).
target_sources(bv_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/folder_listing.cpp)
