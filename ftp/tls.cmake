# Time-limited byte channels over a connected socket: the plain one and FTP
# over TLS (OpenSSL). Part of vanta_ftp: its socket handle reads and writes
# through the TLS channel once a connection is secured. vanta_ftp_tls names
# the same for the tests of the channels themselves.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
target_sources(vanta_ftp PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/socket_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls_channel.cpp
)
target_link_libraries(vanta_ftp PRIVATE PkgConfig::OPENSSL)
add_library(vanta_ftp_tls INTERFACE)
target_link_libraries(vanta_ftp_tls INTERFACE vanta_ftp)
