# The transfer-progress display: status texts, counts, rate, elapsed time and
# gauge, written through a narrow view so it is tested without a window. It
# takes only the notification types from ftp/id_component.h (a header), so it
# needs no FTP code to link.
add_library(vanta_progress STATIC
  ${CMAKE_CURRENT_LIST_DIR}/number_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transfer_progress.cpp
)
target_include_directories(vanta_progress PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_progress PUBLIC vanta_platform)
