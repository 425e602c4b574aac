# Tests of the schema-script splitter and runner.
add_executable(ib_sql_parser_test ${CMAKE_CURRENT_LIST_DIR}/ib_sql_parser_test.cpp)
target_link_libraries(ib_sql_parser_test PRIVATE vanta_script_parser vanta_test_support GTest::gtest_main)
gtest_discover_tests(ib_sql_parser_test)
