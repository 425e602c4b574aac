# The saved failed script (no window) and the script error window.
add_executable(failed_script_tests ${CMAKE_CURRENT_LIST_DIR}/failed_script_test.cpp)
target_link_libraries(failed_script_tests PRIVATE vanta_failed_script vanta_test_support GTest::gtest_main)
gtest_discover_tests(failed_script_tests DISCOVERY_TIMEOUT 30)

add_executable(schema_ui_tests
  ${CMAKE_CURRENT_LIST_DIR}/unit2_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit2_test.cpp
)
target_link_libraries(schema_ui_tests PRIVATE vanta_schema_ui vanta_test_support GTest::gtest)
gtest_discover_tests(schema_ui_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                     DISCOVERY_TIMEOUT 30)
