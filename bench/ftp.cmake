# Benchmarks of the FTP client (run by bench/ftp/run_ftp_bench.sh).
if(TARGET vanta_ftp)
  add_executable(ftp_get_bench ftp/ftp_get_bench.cpp)
  target_link_libraries(ftp_get_bench PRIVATE vanta_ftp)
  add_executable(ftp_list_bench ftp/ftp_list_bench.cpp)
  target_link_libraries(ftp_list_bench PRIVATE vanta_ftp)
endif()
