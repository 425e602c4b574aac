# Release signatures (minisign's format over libsodium): logic without any
# window, used by the update run to accept a fetched file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(vanta_release_signature STATIC ${CMAKE_CURRENT_LIST_DIR}/release_signature.cpp)
target_include_directories(vanta_release_signature PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanta_release_signature PUBLIC vanta_platform PRIVATE PkgConfig::SODIUM)
