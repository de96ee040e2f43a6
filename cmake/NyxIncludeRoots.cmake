# Include roots: each library and tool compiles against folders of the build tree that hold
# symbolic links to just the headers it may include, so that "folder/File.h" resolves only for
# what its link dependencies give it. Every header appears in one root only, so it is always
# reached by the same path.

# nyx_include_root(<out-var> <name> <folders...>)
# Makes ${PROJECT_BINARY_DIR}/include/<name> hold a link to each named top-level source folder
# and nothing else (links left over from an earlier configuration are removed) and sets
# <out-var> to its path.
function(nyx_include_root out_var name)
    set(root ${PROJECT_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${root})
    file(GLOB stale LIST_DIRECTORIES true ${root}/*)
    foreach(entry IN LISTS stale)
        get_filename_component(folder ${entry} NAME)
        if(NOT folder IN_LIST ARGN)
            file(REMOVE ${entry})
        endif()
    endforeach()
    foreach(folder IN LISTS ARGN)
        if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
            message(FATAL_ERROR "nyx_include_root(${name}): no source folder '${folder}'")
        endif()
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# The libraries' headers. Each library names the headers it installs (its API: what a host or
# plugin may include) with nyx_api_headers(); every other header of its folders is internal.
# Both kinds get a root of their own, with a link for each header (not for whole folders):
# <library>-api, on the include path of whoever links the library, and <library>-internal, on
# the library's own and on that of the targets that link <library>_internal_headers (the other
# libraries of the project where they need a header-only helper, tests, benchmarks and fuzz
# targets). So a consumer of the build tree sees exactly what an installed consumer sees, and
# every header is reached by one path.

# The folders whose headers make up each library.
set(NYX_HEADER_LIBRARIES nyxplatform nyxhost NYXUICommand)
set(NYX_HEADER_FOLDERS_nyxplatform platform)
set(NYX_HEADER_FOLDERS_nyxhost host)
set(NYX_HEADER_FOLDERS_NYXUICommand config execution watch engine authoring resources diagnostics module)
# The optional Qt adapter, installed into an include folder of its own (cmake/NyxInstall.cmake)
# so that the core SDK's headers stay those that compile without Qt.
if(NYX_WITH_QT)
    list(APPEND NYX_HEADER_LIBRARIES NYXUICommandQt)
    set(NYX_HEADER_FOLDERS_NYXUICommandQt qt)
endif()

# nyx_header_root_dir(<out-var> <library> api|internal): the path of one of a library's roots.
function(nyx_header_root_dir out_var library kind)
    set(${out_var} ${PROJECT_BINARY_DIR}/include/${library}-${kind} PARENT_SCOPE)
endfunction()

# nyx_api_headers(<library> <headers...>)
# Declares headers of the calling folder (names relative to it) part of <library>'s API.
function(nyx_api_headers library)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(header IN LISTS ARGN)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "nyx_api_headers(${library}): no header ${folder}/${header}")
        endif()
        set_property(GLOBAL APPEND PROPERTY NYX_API_HEADERS_${library} ${folder}/${header})
    endforeach()
endfunction()

# nyx_api_header_list(<out-var> [<libraries...>]): the API headers of the named libraries (of
# every library when none is named), sorted (what is installed).
function(nyx_api_header_list out_var)
    set(libraries ${ARGN})
    if(NOT libraries)
        set(libraries ${NYX_HEADER_LIBRARIES})
    endif()
    set(all)
    foreach(library IN LISTS libraries)
        get_property(headers GLOBAL PROPERTY NYX_API_HEADERS_${library})
        list(APPEND all ${headers})
    endforeach()
    list(SORT all)
    set(${out_var} ${all} PARENT_SCOPE)
endfunction()

# Fills one root with a link per header, removing whatever an earlier configuration left.
function(nyx_fill_header_root root)
    file(REMOVE_RECURSE ${root})
    foreach(header IN LISTS ARGN)
        get_filename_component(folder ${root}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
endfunction()

# nyx_make_header_roots(): after every folder has declared its API headers, checks the split and
# fills the roots. An API header that includes an internal one fails the configuration: the
# installed headers would not compile. (An internal header may still mark declarations NYX_API
# when another library of the project calls them; the mark makes a symbol visible, the list
# makes a header installed.)
function(nyx_make_header_roots)
    nyx_api_header_list(api)
    foreach(library IN LISTS NYX_HEADER_LIBRARIES)
        get_property(library_api GLOBAL PROPERTY NYX_API_HEADERS_${library})
        set(internal)
        foreach(folder IN LISTS NYX_HEADER_FOLDERS_${library})
            file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
                ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.inl)
            foreach(header IN LISTS headers)
                if(header IN_LIST library_api)
                    continue()
                endif()
                list(APPEND internal ${header})
            endforeach()
        endforeach()
        foreach(header IN LISTS library_api)
            file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"[^\"]+\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
                if(NOT included IN_LIST api)
                    message(FATAL_ERROR "${header} is an API header but includes ${included}, which is not")
                endif()
            endforeach()
        endforeach()
        nyx_header_root_dir(api_root ${library} api)
        nyx_header_root_dir(internal_root ${library} internal)
        nyx_fill_header_root(${api_root} ${library_api})
        nyx_fill_header_root(${internal_root} ${internal})
    endforeach()
endfunction()

# nyx_header_roots(<library> [COMPILED_BY <target>] [INSTALLED_UNDER <folder>])
# Gives <library> its two roots: the API root to whoever links it (the installed include folder
# once installed: nyxui under the include directory, or the INSTALLED_UNDER one), the internal root to the target that compiles its sources (the library
# itself, or the object library named by COMPILED_BY). Defines <library>_internal_headers, an
# interface target that gives the internal root to the project's own targets that need it.
function(nyx_header_roots library)
    cmake_parse_arguments(ARG "" "COMPILED_BY;INSTALLED_UNDER" "" ${ARGN})
    set(installed_under nyxui)
    if(ARG_INSTALLED_UNDER)
        set(installed_under ${ARG_INSTALLED_UNDER})
    endif()
    set(compiled ${library})
    if(ARG_COMPILED_BY)
        set(compiled ${ARG_COMPILED_BY})
    endif()
    nyx_header_root_dir(api_root ${library} api)
    nyx_header_root_dir(internal_root ${library} internal)
    target_include_directories(${library} INTERFACE
        $<BUILD_INTERFACE:${api_root}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${installed_under}>)
    add_library(${library}_internal_headers INTERFACE)
    target_include_directories(${library}_internal_headers INTERFACE ${internal_root})
    if(compiled STREQUAL library)
        target_include_directories(${library} PRIVATE ${api_root})
    else()
        target_include_directories(${compiled} PUBLIC ${api_root})
    endif()
    target_link_libraries(${compiled} PRIVATE ${library}_internal_headers)
endfunction()
