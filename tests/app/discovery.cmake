# The main window's discovery on prepared installations (embedded Firebird,
# the run's MariaDB server), under Qt's off-screen platform.
add_executable(discovery_window_test
  ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovery_window_test.cpp
)
target_link_libraries(discovery_window_test PRIVATE vanta_app_windows vanta_test_support GTest::gtest)
gtest_discover_tests(discovery_window_test
                     PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen FIXTURES_REQUIRED mariadb TIMEOUT 60
                     DISCOVERY_TIMEOUT 30)
