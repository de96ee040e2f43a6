# The export map of the project's shared libraries: a linker version script that keeps the
# project's own names in the dynamic symbol table and makes everything else local, above all
# the weak instances of standard-library templates that default visibility brings along.
set(NYX_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/NyxExports.map)

# Links `target` with the export map (and again whenever the map changes).
function(nyx_export_map target)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${NYX_EXPORT_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${NYX_EXPORT_MAP})
endfunction()
