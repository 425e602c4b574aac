# The lookups of the archiver's folder and of the database file of an alias.
add_library(vanta_lookups STATIC ${CMAKE_CURRENT_LIST_DIR}/lookups.cpp)
target_include_directories(vanta_lookups PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_lookups PUBLIC vanta_platform)
