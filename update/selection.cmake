# Remote file selection and executable replacement: logic without any window.
add_library(vanta_selection STATIC
  ${CMAKE_CURRENT_LIST_DIR}/remote_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installation.cpp
)
target_include_directories(vanta_selection PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_selection PUBLIC vanta_platform)
