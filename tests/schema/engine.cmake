# The schema engine against embedded Firebird databases and a catalogue on
# the run's MariaDB server; the wait window on the off-screen platform.
add_executable(aguarde_engine_tests ${CMAKE_CURRENT_LIST_DIR}/aguarde_engine_test.cpp)
target_link_libraries(aguarde_engine_tests PRIVATE vanta_aguarde_engine vanta_failed_script vanta_test_support
                      GTest::gtest_main)
gtest_discover_tests(aguarde_engine_tests DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED mariadb)

add_executable(aguarde_window_tests
  ${CMAKE_CURRENT_LIST_DIR}/unit2_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aguarde_window_test.cpp
)
target_link_libraries(aguarde_window_tests PRIVATE vanta_aguarde vanta_test_support GTest::gtest)
gtest_discover_tests(aguarde_window_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen FIXTURES_REQUIRED mariadb)
