# FTP over TLS: the channels alone, and the FTP client secured, against
# pyftpdlib's TLS handler and a small OpenSSL server of the test's own, with
# certificates from make_test_certs.sh.
if(TARGET vanta_ftp_tls)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
  add_executable(tls_channel_tests
    ${CMAKE_CURRENT_LIST_DIR}/tls_channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftp_tls_client_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scripted_peer.cpp
  )
  target_link_libraries(tls_channel_tests PRIVATE vanta_ftp_tls vanta_test_support PkgConfig::OPENSSL
                        GTest::gtest_main)
  gtest_discover_tests(tls_channel_tests PROPERTIES TIMEOUT 120)
endif()
