# The Windows build (scripts/build-windows): libraries that Linux takes from
# pkg-config, the runtime DLLs beside the programs, and the program folder.

# MariaDB Connector/C and libsodium, cross-built into a prefix on CMAKE_FIND_ROOT_PATH. The
# target keeps the name the Linux build gives it.
find_path(ACCT_MARIADB_INCLUDE_DIR mysql.h PATH_SUFFIXES mariadb REQUIRED)
find_library(ACCT_MARIADB_LIBRARY NAMES libmariadb mariadb REQUIRED)
# The DLL of an import library: beside it or in ../bin.
function(acct_dll_of var import_library name)
    get_filename_component(dir ${import_library} DIRECTORY)
    find_file(${var} ${name} PATHS ${dir} ${dir}/../bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endfunction()

acct_dll_of(ACCT_MARIADB_DLL ${ACCT_MARIADB_LIBRARY} libmariadb.dll)
add_library(PkgConfig::MARIADB INTERFACE IMPORTED)
target_include_directories(PkgConfig::MARIADB INTERFACE ${ACCT_MARIADB_INCLUDE_DIR})
target_link_libraries(PkgConfig::MARIADB INTERFACE ${ACCT_MARIADB_LIBRARY})

# libsodium for the signatures of update files.
find_path(ACCT_SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(ACCT_SODIUM_LIBRARY NAMES sodium libsodium REQUIRED)
acct_dll_of(ACCT_SODIUM_DLL ${ACCT_SODIUM_LIBRARY} libsodium-23.dll)
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM INTERFACE ${ACCT_SODIUM_INCLUDE_DIR})
target_link_libraries(PkgConfig::SODIUM INTERFACE ${ACCT_SODIUM_LIBRARY})

# Qt's own headers warn about their dllimport attributes with this compiler.
add_compile_options(-Wno-attributes)
string(APPEND CMAKE_RC_FLAGS " -c 65001")

set(ACCT_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the Windows tests")

# Every program in one folder with the DLLs it needs, so that the tests run
# under Wine as the program does in its folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE ACCT_LIBSTDCXX_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE ACCT_LIBGCC_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
find_library(ACCT_WINPTHREAD_LIBRARY winpthread REQUIRED)
acct_dll_of(ACCT_WINPTHREAD_DLL ${ACCT_WINPTHREAD_LIBRARY} libwinpthread-1.dll)
get_target_property(ACCT_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(ACCT_QT_BIN ${ACCT_QT_CORE_DLL} DIRECTORY)
get_filename_component(ACCT_QT_PLUGINS ${ACCT_QT_BIN}/../plugins ABSOLUTE)

set(ACCT_RUNTIME_DLLS
    ${ACCT_QT_BIN}/Qt6Core.dll ${ACCT_QT_BIN}/Qt6Gui.dll ${ACCT_QT_BIN}/Qt6Widgets.dll
    ${ACCT_MARIADB_DLL} ${ACCT_SODIUM_DLL} ${ACCT_LIBSTDCXX_DLL} ${ACCT_LIBGCC_DLL} ${ACCT_WINPTHREAD_DLL})
file(COPY ${ACCT_RUNTIME_DLLS} ${ACCT_QT_BIN}/Qt6Test.dll DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(COPY ${ACCT_QT_PLUGINS}/platforms ${ACCT_QT_PLUGINS}/styles DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# The program folder: the programs install themselves; the DLLs and the two
# plugins the program needs go beside them.
install(FILES ${ACCT_RUNTIME_DLLS} DESTINATION .)
install(FILES ${ACCT_QT_PLUGINS}/platforms/qwindows.dll DESTINATION platforms)
install(FILES ${ACCT_QT_PLUGINS}/styles/qwindowsvistastyle.dll DESTINATION styles)
