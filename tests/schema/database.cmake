# The database layer: Firebird objects on embedded database files, and the
# alias-based databases on Firebird and on the run's MariaDB server.
add_executable(ib_database_test
  ${CMAKE_CURRENT_LIST_DIR}/ib_database_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ib_sql_test.cpp
)
target_link_libraries(ib_database_test PRIVATE vanta_database vanta_test_support GTest::gtest_main)
gtest_discover_tests(ib_database_test DISCOVERY_TIMEOUT 60)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/database_bde_test.cpp)
  add_executable(database_bde_test ${CMAKE_CURRENT_LIST_DIR}/database_bde_test.cpp)
  target_link_libraries(database_bde_test PRIVATE vanta_database vanta_test_support GTest::gtest_main)
  gtest_discover_tests(database_bde_test DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED mariadb)
endif()
