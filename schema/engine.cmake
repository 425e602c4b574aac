# The schema engine of the wait window, free of window code: the catalogue,
# the version table of each company database and the runs of the pending
# scripts. (Pieces are read in name order; the targets linked here may be
# made by pieces read later.)
add_library(vanta_aguarde_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/aguarde_engine.cpp)
target_include_directories(vanta_aguarde_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_aguarde_engine PUBLIC vanta_script vanta_database vanta_lookups)
