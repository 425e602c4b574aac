# Installation discovery against a fake main window, with real databases:
# embedded Firebird company databases and the run's MariaDB server.
add_executable(discovery_test ${CMAKE_CURRENT_LIST_DIR}/discovery_test.cpp)
target_link_libraries(discovery_test PRIVATE vanta_discovery vanta_test_support GTest::gtest_main)
gtest_discover_tests(discovery_test DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED mariadb TIMEOUT 120)
