add_executable(progress_tests ${CMAKE_CURRENT_LIST_DIR}/progress_test.cpp)
target_link_libraries(progress_tests PRIVATE vanta_progress vanta_test_support GTest::gtest_main)
gtest_discover_tests(progress_tests)

# Against a real FTP server, when the FTP client is built.
if(TARGET vanta_ftp)
  add_executable(progress_ftp_tests ${CMAKE_CURRENT_LIST_DIR}/progress_ftp_test.cpp)
  target_link_libraries(progress_ftp_tests PRIVATE vanta_progress vanta_ftp vanta_test_support GTest::gtest_main)
  gtest_discover_tests(progress_ftp_tests PROPERTIES TIMEOUT 60)
endif()
