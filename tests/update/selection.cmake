add_executable(selection_tests
  ${CMAKE_CURRENT_LIST_DIR}/remote_selection_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installation_test.cpp
)
target_link_libraries(selection_tests PRIVATE vanta_selection vanta_test_support GTest::gtest_main)
gtest_discover_tests(selection_tests)
