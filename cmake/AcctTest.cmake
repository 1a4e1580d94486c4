# acct_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [ARGS <args...>])
# One test executable, registered with CTest, run offscreen in a UTF-8 locale.
# The Windows build runs it under Wine (the toolchain's emulator) in the Korean
# locale, so that the system code page is 949 as on the desks, in the Wine
# prefix ACCT_WINEPREFIX that scripts/build-windows prepares.
# Tests labelled "db" need the sandbox server that scripts/test starts; they also
# carry the label "db51", under which scripts/test runs them once more against
# the sandbox's legacy mode (a server that behaves like MySQL 5.x).
find_package(GTest REQUIRED)

function(acct_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE acct_testsupport ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
    set(env
        QT_QPA_PLATFORM=offscreen
        LANG=C.UTF-8
        LC_ALL=C.UTF-8
        ACCT_SANDBOX_HOST=127.0.0.1
        ACCT_SANDBOX_PORT=3306
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
    if(NOT WIN32)
        # No test reaches the desktop's own session bus (its secret store among others).
        list(APPEND env DBUS_SESSION_BUS_ADDRESS=)
    endif()
    if(WIN32)
        # Wine keeps the host's QT_* variables from Windows programs; a WINE
        # prefix passes one through under its own name.
        # Programs a test copies into a folder of its own find their DLLs and Qt's
        # plugins in the build's program folder (Wine's Z: drive is the Linux root).
        string(REPLACE "/" "\\" dll_folder "Z:${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
        list(APPEND env LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 WINEDEBUG=-all "WINEPREFIX=${ACCT_WINEPREFIX}"
             "WINEDLLOVERRIDES=mscoree,mshtml=" WINEQT_QPA_PLATFORM=offscreen "WINEPATH=${dll_folder}"
             "WINEQT_PLUGIN_PATH=${dll_folder}")
        list(REMOVE_ITEM env LANG=C.UTF-8 LC_ALL=C.UTF-8)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
    if(T_LABELS)
        if("db" IN_LIST T_LABELS)
            list(APPEND T_LABELS db51)
            # The program's connections reach the sandbox as a desk's do, over checked TLS.
            target_sources(${name} PRIVATE $<TARGET_OBJECTS:acct_sandbox_tls>)
            target_link_libraries(${name} PRIVATE acct_db)
        endif()
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
        if("db" IN_LIST T_LABELS)
            # One sandbox server: tests that change its rows run one at a time.
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK sandbox)
        endif()
    endif()
endfunction()
