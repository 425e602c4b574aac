# Figures for schema scripts: the splitter's growth with the script's size and
# the runner against isql-fb (bench/script/run.sh builds and runs it).
if(TARGET vanta_script AND TARGET vanta_test_support)
  add_executable(script_bench ${CMAKE_CURRENT_LIST_DIR}/script/script_bench.cpp)
  target_link_libraries(script_bench PRIVATE vanta_script vanta_test_support)
endif()
