# The stand-in archiver: WinRAR's extraction commands over libarchive.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

# The CRC-32 of RAR entries, shared by the archiver's check and the writer.
add_library(vanta_crc32 STATIC ${CMAKE_CURRENT_LIST_DIR}/crc32.cpp)
target_include_directories(vanta_crc32 PUBLIC ${PROJECT_SOURCE_DIR})

add_library(vanta_tools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/archiver_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rar4_headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/staged_file.cpp
)
target_include_directories(vanta_tools PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_tools PUBLIC vanta_platform PRIVATE vanta_crc32 PkgConfig::LIBARCHIVE)

add_executable(winrar_stand_in ${CMAKE_CURRENT_LIST_DIR}/winrar_stand_in.cpp)
set_target_properties(winrar_stand_in PROPERTIES OUTPUT_NAME WinRAR.exe)
target_link_libraries(winrar_stand_in PRIVATE vanta_tools)

# RAR 4 archives with stored entries, for the tests and the demo installation
# (Debian ships no RAR packer).
add_library(vanta_rar4 STATIC ${CMAKE_CURRENT_LIST_DIR}/rar4_writer.cpp)
target_include_directories(vanta_rar4 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_rar4 PUBLIC vanta_platform PRIVATE vanta_crc32)

add_executable(make_rar4 ${CMAKE_CURRENT_LIST_DIR}/make_rar4.cpp)
target_link_libraries(make_rar4 PRIVATE vanta_rar4)
