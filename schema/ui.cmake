# The saved failed script (Qt-free) and the script error window.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vanta_failed_script STATIC failed_script.cpp)
target_include_directories(vanta_failed_script PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_failed_script PUBLIC vanta_platform)

add_library(vanta_schema_ui STATIC unit2.cpp)
target_include_directories(vanta_schema_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_schema_ui PUBLIC vanta_failed_script vanta_qt_text Qt6::Widgets)
