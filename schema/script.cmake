# Schema scripts: the statement splitter (no database, no window) and the
# script runner over the Firebird connection layer.
add_library(vanta_script_parser STATIC ib_sql_parser.cpp)
target_include_directories(vanta_script_parser PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_script_parser PUBLIC vanta_platform)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ib_script.cpp)
  add_library(vanta_script STATIC ib_script.cpp)
  target_include_directories(vanta_script PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vanta_script PUBLIC vanta_script_parser vanta_database)
endif()
