# Each folder of src/ is one library, named acct_<folder>, that links what its
# code needs and no more. A lower folder never includes a higher one.
#
# Platform seams follow one naming rule in every folder: Name.h the interface,
# Name.cpp only what both platforms share, Name_linux.cpp and Name_win.cpp what
# differs. acct_sources picks the files of the platform being built.
if(WIN32)
    set(ACCT_OS win)
else()
    set(ACCT_OS linux)
endif()

# acct_folder_library(<target>): a static library whose headers are included
# by folder ("os/ProfileIni.h").
function(acct_folder_library target)
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# acct_sources(<target> <names...>): Name.cpp where there is one, and the
# platform's Name_linux.cpp or Name_win.cpp where there is one.
function(acct_sources target)
    foreach(name IN LISTS ARGN)
        set(found FALSE)
        foreach(file ${name}.cpp ${name}_${ACCT_OS}.cpp)
            if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
                target_sources(${target} PRIVATE ${file})
                set(found TRUE)
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no source of ${name} for ${ACCT_OS}")
        endif()
    endforeach()
endfunction()
