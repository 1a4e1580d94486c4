# acct_version_info(<target> [VERSION <major.minor.revision>] [DESCRIPTION <text>] [PRODUCT <text>]
#                   [COMPANY <text>] [ORIGINAL_FILENAME <name>] [STRINGS <key> <value> ...])
#
# Gives an executable its version block: on Windows the VERSIONINFO resource,
# compiled by the resource compiler; on Linux the same block in an ELF section of
# its own. VERSION defaults to the project's; its third number is the revision.
# ORIGINAL_FILENAME names the file the program is installed as when that is not
# its own file name (the update checks a download against it). The text
# entries follow the habit of the
# original tool chain: FileVersion "major.minor(2 digits).revision(4 digits)",
# so 1.0.7 reads "1.00.0007". STRINGS replaces all text entries with the given
# pairs (test fixtures use it for blocks the standard entries never produce).

# One VALUE line of a VERSIONINFO string table; a quote is doubled there.
function(_acct_rc_value out key value)
    string(REPLACE "\"" "\"\"" value "${value}")
    set(${out} "${${out}}      VALUE \"${key}\", \"${value}\"\n" PARENT_SCOPE)
endfunction()

function(acct_version_info target)
    cmake_parse_arguments(V "" "VERSION;DESCRIPTION;PRODUCT;COMPANY;ORIGINAL_FILENAME" "STRINGS" ${ARGN})
    if(NOT V_VERSION)
        set(V_VERSION ${PROJECT_VERSION})
    endif()
    string(REPLACE "." ";" parts "${V_VERSION}")
    list(LENGTH parts count)
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "acct_version_info(${target}): VERSION must be major.minor.revision")
    endif()
    list(GET parts 0 major)
    list(GET parts 1 minor)
    list(GET parts 2 revision)

    # Text entries as key/value pairs, in order.
    if(V_STRINGS)
        set(pairs "${V_STRINGS}")
    else()
        if(minor LESS 10)
            set(minor2 "0${minor}")
        else()
            set(minor2 "${minor}")
        endif()
        string(LENGTH "${revision}" len)
        set(revision4 "${revision}")
        while(len LESS 4)
            string(PREPEND revision4 "0")
            math(EXPR len "${len} + 1")
        endwhile()
        set(text_version "${major}.${minor2}.${revision4}")
        if(NOT V_DESCRIPTION)
            set(V_DESCRIPTION "${target}")
        endif()
        if(NOT V_ORIGINAL_FILENAME)
            set(V_ORIGINAL_FILENAME "$<TARGET_FILE_NAME:${target}>")
        endif()
        if(NOT V_PRODUCT)
            set(V_PRODUCT "${V_DESCRIPTION}")
        endif()
        set(pairs "")
        if(V_COMPANY)
            list(APPEND pairs CompanyName "${V_COMPANY}")
        endif()
        list(APPEND pairs
            FileDescription "${V_DESCRIPTION}"
            FileVersion "${text_version}"
            InternalName "$<TARGET_FILE_BASE_NAME:${target}>"
            OriginalFilename "${V_ORIGINAL_FILENAME}"
            ProductName "${V_PRODUCT}"
            ProductVersion "${text_version}")
    endif()
    set(strings "")
    set(rc_values "")
    list(LENGTH pairs n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET pairs ${i} key)
        list(GET pairs ${j} value)
        string(APPEND strings "${key}=${value}\n")
        _acct_rc_value(rc_values "${key}" "${value}")
    endforeach()

    if(WIN32)
        set(rc ${CMAKE_CURRENT_BINARY_DIR}/versioninfo/${target}.rc)
        file(GENERATE OUTPUT ${rc} CONTENT "#pragma code_page(65001)
1 VERSIONINFO
FILEVERSION ${major},${minor},0,${revision}
PRODUCTVERSION ${major},${minor},0,${revision}
FILEFLAGSMASK 0x3f
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"041204b0\"
    BEGIN
${rc_values}    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x412, 1200
  END
END
")
        target_sources(${target} PRIVATE ${rc})
        return()
    endif()

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/versioninfo)
    set(input ${dir}/${target}.txt)
    set(source ${dir}/${target}.cpp)
    file(GENERATE OUTPUT ${input} CONTENT "${major}.${minor}.0.${revision}\n041204b0\n${strings}")
    # The tool is built with the project's sanitizers; its leaks at exit are of no interest.
    add_custom_command(OUTPUT ${source}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:acct_versionblock> ${input} ${source}
        DEPENDS acct_versionblock ${input}
        COMMENT "Version block of ${target}"
        VERBATIM)
    # The custom target lets the function serve targets of other directories too.
    add_custom_target(${target}_versioninfo DEPENDS ${source})
    add_dependencies(${target} ${target}_versioninfo)
    target_sources(${target} PRIVATE ${source})
endfunction()
