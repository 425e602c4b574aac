# The program's windows and its entry, under Qt's off-screen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(app_tests
  ${CMAKE_CURRENT_LIST_DIR}/app_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_entry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit1_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/untfrmvantaupdate_test.cpp
)
target_link_libraries(app_tests PRIVATE vanta_app_windows vanta_test_support Qt6::Test GTest::gtest)
gtest_discover_tests(app_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60
                     DISCOVERY_TIMEOUT 30)
