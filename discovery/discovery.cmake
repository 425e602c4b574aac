# Installation discovery, free of window code: the window gives it a view.
add_library(vanta_discovery STATIC ${CMAKE_CURRENT_LIST_DIR}/installation_discovery.cpp)
target_include_directories(vanta_discovery PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_discovery PUBLIC vanta_lookups vanta_database vanta_aguarde_engine)
