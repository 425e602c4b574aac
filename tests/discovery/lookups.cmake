add_executable(lookups_test ${CMAKE_CURRENT_LIST_DIR}/lookups_test.cpp)
target_link_libraries(lookups_test PRIVATE vanta_lookups vanta_test_support GTest::gtest_main)
gtest_discover_tests(lookups_test)
