add_executable(ftp_tests
  fake_socket_api.h
  ftp_client_test.cpp
  ftp_list_test.cpp
  ftp_server_test.cpp
  scripted_peer.cpp
  socket_errors_test.cpp
  tcp_connection_test.cpp
)
target_link_libraries(ftp_tests PRIVATE vanta_ftp vanta_test_support GTest::gtest_main)
gtest_discover_tests(ftp_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
