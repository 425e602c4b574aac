# Time-limited byte channels over a connected socket: the plain one and FTP
# over TLS (OpenSSL). Kept apart from vanta_ftp until the client's socket
# handle reads and writes through a channel.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
add_library(vanta_ftp_tls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/socket_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls_channel.cpp
)
target_include_directories(vanta_ftp_tls PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_ftp_tls PUBLIC vanta_ftp vanta_platform PRIVATE PkgConfig::OPENSSL)
