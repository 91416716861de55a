# finance_add_library(<name> [SOURCES <file>...] [DEPENDS <lib>...] [PRIVATE_DEPENDS <lib>...])
# finance_add_library(<name> GROUP DEPENDS <lib>...)
#
# One library of the desk. SOURCES lists its files, relative to the folder; without
# SOURCES it takes every *.cpp and *.h of its own folder (not of subfolders).
# DEPENDS names what it builds on (the desk's libraries it includes from, and any
# outside library its headers use); PRIVATE_DEPENDS what only its .cpp files use.
# GROUP makes a library without files of its own that stands for its DEPENDS (a
# subsystem of several folders, as the program and the tests link it).
#
# Every library exports src/ as its include root. The include_layers test asks
# the build (CMake's file API and the compiler's dependency lists) whether every
# link follows the layers platform <- db <- app <- report <- the business
# folders (and inside the platform its floors base <- rules <- db <- files <-
# paint), and whether every header a library's units opened is its own or one
# of a library it may use and links, directly or through others.
#
# With FINANCE_SHARED_LIBS the libraries are shared (developer builds: a change in
# one library relinks that library alone), otherwise static (one self-contained
# program). Shared ones are installed in the program's own library folder.
#
# FINANCE_PRECOMPILED_HEADERS, when set, lists outside headers (Qt's, the
# standard library's) that nearly every unit opens; FINANCE_PRECOMPILED_LIBRARY
# names the library that precompiles them, and every library that DEPENDS on
# it, directly or through others, reuses its precompiled header instead of
# parsing them again (the flags are the same: -Winvalid-pch makes a mismatch an
# error). Only outside headers belong there: the include_layers test judges the
# desk's own headers by what each unit opened itself.
function(finance_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "GROUP" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "finance_add_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(arg_GROUP)
        if(arg_SOURCES OR arg_PRIVATE_DEPENDS)
            message(FATAL_ERROR "finance_add_library(${name} GROUP) takes DEPENDS only")
        endif()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${arg_DEPENDS})
        return()
    endif()
    if(arg_SOURCES)
        set(sources ${arg_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    if(FINANCE_SHARED_LIBS)
        add_library(${name} SHARED ${sources})
        # No <name>_EXPORTS macro: the libraries mark no exports, and a macro of
        # its own would keep each from reusing the precompiled header.
        set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
        # Installed, each finds the others in its own folder.
        set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
        # Every symbol it uses comes from what it links: a call into a library it
        # does not link fails here, not resolved by the program that links both.
        if(NOT MSVC AND NOT APPLE)
            target_link_options(${name} PRIVATE LINKER:--no-undefined)
        endif()
        install(TARGETS ${name} LIBRARY DESTINATION ${FINANCE_INSTALL_LIBDIR})
    else()
        add_library(${name} STATIC ${sources})
    endif()
    if(FINANCE_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_PRIVATE_DEPENDS})
    if(FINANCE_PRECOMPILED_HEADERS AND FINANCE_PRECOMPILED_LIBRARY)
        if(name STREQUAL FINANCE_PRECOMPILED_LIBRARY)
            target_precompile_headers(${name} PRIVATE ${FINANCE_PRECOMPILED_HEADERS})
        else()
            finance_reaches(reuse ${FINANCE_PRECOMPILED_LIBRARY} ${arg_DEPENDS})
            if(reuse)
                target_precompile_headers(${name} REUSE_FROM ${FINANCE_PRECOMPILED_LIBRARY})
            endif()
        endif()
    endif()
endfunction()

# finance_reaches(<out> <library> <target>...): whether <library> is one of the
# targets or what they build on, through the libraries they link publicly.
function(finance_reaches out library)
    set(queue ${ARGN})
    set(seen "")
    while(queue)
        list(POP_FRONT queue next)
        if(next STREQUAL library)
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        if(next IN_LIST seen OR NOT TARGET ${next})
            continue()
        endif()
        list(APPEND seen ${next})
        get_target_property(links ${next} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND queue ${links})
        endif()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()
