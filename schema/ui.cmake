# The saved failed script (Qt-free) and the script error window.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vanta_failed_script STATIC failed_script.cpp)
target_include_directories(vanta_failed_script PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_failed_script PUBLIC vanta_platform)

add_library(vanta_schema_ui STATIC unit2.cpp)
target_include_directories(vanta_schema_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_schema_ui PUBLIC vanta_failed_script vanta_qt_text vanta_widgets Qt6::Widgets)

# The wait window that runs the schema engine.
add_library(vanta_aguarde STATIC u_aguarde.cpp)
target_include_directories(vanta_aguarde PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_aguarde PUBLIC vanta_aguarde_engine vanta_schema_ui vanta_qt_text Qt6::Widgets)
