# Libraries of the Windows build that Linux takes from pkg-config: MariaDB
# Connector/C, cross-built by scripts/build-windows into a prefix that is on
# CMAKE_FIND_ROOT_PATH. The target keeps the name the Linux build gives it.
find_path(ACCT_MARIADB_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb REQUIRED)
find_library(ACCT_MARIADB_LIBRARY NAMES libmariadb mariadb REQUIRED)
add_library(PkgConfig::MARIADB INTERFACE IMPORTED)
target_include_directories(PkgConfig::MARIADB INTERFACE ${ACCT_MARIADB_INCLUDE_DIR})
target_link_libraries(PkgConfig::MARIADB INTERFACE ${ACCT_MARIADB_LIBRARY})

# Qt's own headers warn about their dllimport attributes with this compiler.
add_compile_options(-Wno-attributes)
# A GUI program without a console window; tests and tools keep theirs.
set(ACCT_WIN32_GUI WIN32)
