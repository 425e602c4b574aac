# Tests of the schema-script splitter and runner.
add_executable(ib_sql_parser_test ${CMAKE_CURRENT_LIST_DIR}/ib_sql_parser_test.cpp)
target_link_libraries(ib_sql_parser_test PRIVATE vanta_script_parser vanta_test_support GTest::gtest_main)
gtest_discover_tests(ib_sql_parser_test)

if(TARGET vanta_script)
  add_executable(ib_script_test ${CMAKE_CURRENT_LIST_DIR}/ib_script_test.cpp)
  target_link_libraries(ib_script_test PRIVATE vanta_script vanta_test_support GTest::gtest_main)
  gtest_discover_tests(ib_script_test DISCOVERY_TIMEOUT 60)
endif()

# The splitter's fuzz target, built with clang apart from the main compiler
# and run for a bounded time (skipped when clang or libFuzzer is missing).
add_test(NAME ib_sql_parser_fuzz
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_fuzz.sh ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/ib_sql_parser_fuzz 20)
set_tests_properties(ib_sql_parser_fuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
