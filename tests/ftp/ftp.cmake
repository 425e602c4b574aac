add_executable(ftp_tests
  fake_socket_api.h
  ftp_client_test.cpp
  ftp_fault_test.cpp
  ftp_list_test.cpp
  ftp_server_test.cpp
  scripted_peer.cpp
  socket_errors_test.cpp
  tcp_connection_test.cpp
)
target_link_libraries(ftp_tests PRIVATE vanta_ftp vanta_test_support GTest::gtest_main)
gtest_discover_tests(ftp_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

# Fuzzing of the reply reader and the listing parser (clang, libFuzzer,
# AddressSanitizer), for a bounded time; skipped without clang.
add_test(NAME ftp_fuzz
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzzers.sh ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/fuzz 20)
set_tests_properties(ftp_fuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS fuzz)
