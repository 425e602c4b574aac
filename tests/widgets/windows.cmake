# The drawn controls inside the windows that use them; built when the windows are.
if(TARGET vanta_app_windows)
  add_executable(decorated_windows_tests
    ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
  )
  target_link_libraries(decorated_windows_tests PRIVATE vanta_app_windows vanta_test_support GTest::gtest)
  gtest_discover_tests(decorated_windows_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                       DISCOVERY_TIMEOUT 30)
endif()
