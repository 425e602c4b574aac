# The MariaDB server of a test run: started by the test "mariadb_start" before
# the first test that declares FIXTURES_REQUIRED mariadb, stopped by
# "mariadb_stop" after the last. Its coordinates are in mariadb.env under
# VANTA_MARIADB_DIR (read by mariadb_env.cpp).
set(VANTA_MARIADB_DIR ${CMAKE_BINARY_DIR}/mariadb-fixture)
target_compile_definitions(vanta_test_support PRIVATE
  VANTA_MARIADB_ENV_FILE="${VANTA_MARIADB_DIR}/mariadb.env")

add_test(NAME mariadb_start
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/mariadb_server.sh start ${VANTA_MARIADB_DIR})
set_tests_properties(mariadb_start PROPERTIES FIXTURES_SETUP mariadb TIMEOUT 120)
add_test(NAME mariadb_stop
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/mariadb_server.sh stop ${VANTA_MARIADB_DIR})
set_tests_properties(mariadb_stop PROPERTIES FIXTURES_CLEANUP mariadb TIMEOUT 60)
