# The program's windows (main window, confirmation window) and the program.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(vanta_app_windows STATIC
  discovery_window_view.cpp
  glyphs.cpp
  program_entry.cpp
  unit1.cpp
  untfrmvantaupdate.cpp
  update_window_view.cpp
)
target_include_directories(vanta_app_windows PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_app_windows PUBLIC vanta_discovery vanta_update_run vanta_aguarde vanta_schema_ui vanta_failed_script vanta_qt_text vanta_widgets
                      vanta_progress vanta_platform Qt6::Widgets)

add_executable(VantaUpdate atualiza_lumo.cpp)
target_link_libraries(VantaUpdate PRIVATE vanta_app_windows)
