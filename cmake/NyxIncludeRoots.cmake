# Include roots: each library and tool compiles against a folder of the build tree that holds
# symbolic links to just the source folders it may include, so that "folder/File.h" resolves
# only for folders its link dependencies give it. Each source folder appears in one root only,
# so a header is always reached by the same path.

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
