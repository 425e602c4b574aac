# Figures for schema scripts, whole processes side by side: the runner
# (script_run) against isql-fb and the splitter (script_split) on scripts of
# several shapes; script_bench drives them (bench/script/run.sh builds and
# runs it).
if(TARGET vanta_script AND TARGET vanta_test_support)
  add_executable(script_run ${CMAKE_CURRENT_LIST_DIR}/script/script_run.cpp)
  target_link_libraries(script_run PRIVATE vanta_script)
  add_executable(script_split ${CMAKE_CURRENT_LIST_DIR}/script/script_split.cpp)
  target_link_libraries(script_split PRIVATE vanta_script_parser)
  add_executable(script_bench ${CMAKE_CURRENT_LIST_DIR}/script/script_bench.cpp)
  target_link_libraries(script_bench PRIVATE vanta_test_support)
  add_dependencies(script_bench script_run script_split)
endif()
