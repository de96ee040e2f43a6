# Installation: the three libraries, the SDK headers, nyxui, the configuration schemas, a
# CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(NYX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NYXUICommand)

install(TARGETS nyxplatform nyxhost NYXUICommand
    EXPORT NYXUICommandTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The SDK: the API headers that each library names (nyx_api_headers(), cmake/NyxIncludeRoots.cmake);
# everything else is internal and is not installed.
nyx_api_header_list(NYX_SDK_HEADERS)
foreach(header IN LISTS NYX_SDK_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nyxui/${folder})
endforeach()

# The schemas of the two configuration file formats, for editors (docs/authoring.md); the
# library carries its own copy.
file(GLOB NYX_SCHEMA_FILES ${PROJECT_SOURCE_DIR}/authoring/schemas/*.schema.json)
install(FILES ${NYX_SCHEMA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/nyxuicommand/schemas)

install(EXPORT NYXUICommandTargets NAMESPACE NYXUICommand:: DESTINATION ${NYX_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NYXUICommandConfig.cmake.in
    ${PROJECT_BINARY_DIR}/NYXUICommandConfig.cmake INSTALL_DESTINATION ${NYX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NYXUICommandConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NYXUICommandConfig.cmake ${PROJECT_BINARY_DIR}/NYXUICommandConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/NyxRapidJSON.cmake
    DESTINATION ${NYX_INSTALL_CMAKEDIR})

# The pkg-config file finds the prefix relative to itself, so the installed tree can move.
file(RELATIVE_PATH NYX_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NYX_PC_TO_PREFIX "${NYX_PC_TO_PREFIX}")
# nyxuicommand is for hosts (the library and the runtime under it); nyxuicommand-plugin for
# plugins, which link the host runtime alone.
foreach(pc nyxuicommand nyxuicommand-plugin)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
