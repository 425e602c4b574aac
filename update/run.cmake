# The update run: login, the five program folders, marks, fetches and
# installations, hand-over to the wait window, outcome. Logic without any
# window; the main window implements its view.
add_library(vanta_update_run STATIC
  ${CMAKE_CURRENT_LIST_DIR}/signed_fetch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_file_fetch.cpp
)
target_include_directories(vanta_update_run PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_update_run PUBLIC vanta_selection vanta_ftp vanta_release_signature vanta_aguarde_engine
                      vanta_platform)
