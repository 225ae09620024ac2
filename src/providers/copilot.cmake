# The Copilot usage reader: through gh or the app's own GitHub sign-in.
target_sources(bv_providers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/copilot.cpp)
