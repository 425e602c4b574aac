add_executable(widgets_tests
  ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gauges_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_gradient_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/label_3d_test.cpp
)
target_link_libraries(widgets_tests PRIVATE vanta_widgets vanta_test_support GTest::gtest)
gtest_discover_tests(widgets_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
                     DISCOVERY_TIMEOUT 30)
