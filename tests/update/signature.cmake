# Release signatures, with keys and signatures made by the real minisign.
add_executable(signature_tests ${CMAKE_CURRENT_LIST_DIR}/release_signature_test.cpp)
target_link_libraries(signature_tests PRIVATE vanta_release_signature vanta_test_support GTest::gtest_main)
gtest_discover_tests(signature_tests PROPERTIES TIMEOUT 60)
