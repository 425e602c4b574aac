# Qt helpers the windows share at their boundary: text conversion, fonts,
# window placement and message boxes.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vanta_qt_text STATIC qt_text.cpp)
target_include_directories(vanta_qt_text PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_qt_text PUBLIC vanta_platform Qt6::Widgets)
