# The update run: its logic through a recording view against a real FTP
# server, and the whole run in the main window (Qt's off-screen platform) with
# the catalogue on the test run's MariaDB server, company databases on
# embedded Firebird and the stand-in archiver.
if(TARGET vanta_update_run)
  add_executable(run_logic_tests ${CMAKE_CURRENT_LIST_DIR}/run_logic_test.cpp ${PROJECT_SOURCE_DIR}/tests/ftp/scripted_peer.cpp)
  target_link_libraries(run_logic_tests PRIVATE vanta_update_run vanta_test_support GTest::gtest_main)
  gtest_discover_tests(run_logic_tests PROPERTIES TIMEOUT 60)

  add_executable(signed_run_tests ${CMAKE_CURRENT_LIST_DIR}/signed_run_test.cpp)
  target_link_libraries(signed_run_tests PRIVATE vanta_update_run vanta_test_support GTest::gtest_main)
  gtest_discover_tests(signed_run_tests PROPERTIES TIMEOUT 60)
endif()

if(TARGET vanta_app_windows)
  add_executable(run_window_tests
    ${CMAKE_CURRENT_LIST_DIR}/run_window_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/run_window_test.cpp
  )
  target_link_libraries(run_window_tests PRIVATE vanta_app_windows vanta_test_support GTest::gtest)
  gtest_discover_tests(run_window_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen FIXTURES_REQUIRED mariadb
                       TIMEOUT 120 DISCOVERY_TIMEOUT 30)
endif()
