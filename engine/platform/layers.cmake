# The layer tree, its transactions, the view and display-link interfaces, and the test view.
target_sources(zephrane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake/fake_view.cpp)
