# The database layer: the Firebird connection objects over the client library
# loaded at run time, and the alias-based databases (Firebird or MariaDB).
find_path(VANTA_IBASE_INCLUDE ibase.h REQUIRED)
find_path(VANTA_MARIADB_INCLUDE mysql.h PATH_SUFFIXES mariadb REQUIRED)
find_library(VANTA_MARIADB_LIBRARY NAMES mariadb REQUIRED)

add_library(vanta_database STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fb_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ib_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ib_database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ib_sql.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bde_database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bde_backends.cpp
)
target_include_directories(vanta_database PUBLIC ${PROJECT_SOURCE_DIR} ${VANTA_IBASE_INCLUDE}
                           PRIVATE ${VANTA_MARIADB_INCLUDE})
target_link_libraries(vanta_database PUBLIC vanta_platform ${CMAKE_DL_LIBS}
                      PRIVATE ${VANTA_MARIADB_LIBRARY})
