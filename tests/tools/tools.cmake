# The support library installs the stand-in archiver for the tests and the
# demo: it needs the built program's path, and the program built first.
target_compile_definitions(vanta_test_support PRIVATE VANTA_ARCHIVER_BINARY="$<TARGET_FILE:winrar_stand_in>")
add_dependencies(vanta_test_support winrar_stand_in)

add_executable(tools_tests
  ${CMAKE_CURRENT_LIST_DIR}/archiver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_path_test.cpp
)
target_link_libraries(tools_tests PRIVATE vanta_tools vanta_test_support GTest::gtest_main)
# Archives made by the real RAR archiver, shared by the project's helpers.
target_compile_definitions(tools_tests PRIVATE VANTA_RAR_SAMPLES="${PROJECT_SOURCE_DIR}/../shared/testdata/rar")
gtest_discover_tests(tools_tests)
