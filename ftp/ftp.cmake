add_library(vanta_ftp STATIC
  byte_stream.cpp
  id_component.cpp
  id_exception.cpp
  id_ftp.cpp
  id_ftp_list.cpp
  id_socket_handle.cpp
  id_tcp_client.cpp
  id_tcp_connection.cpp
  int_text.cpp
  socket_api.cpp
  socket_errors.cpp
)
target_include_directories(vanta_ftp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_ftp PUBLIC vanta_platform)
