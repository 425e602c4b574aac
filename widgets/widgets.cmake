# The drawn controls of the windows: progress gauge, gradient panel, 3D label.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vanta_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/colors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_color.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gauges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_gradient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/label_markup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/label_3d.cpp
)
target_include_directories(vanta_widgets PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_widgets PUBLIC Qt6::Widgets vanta_platform)
