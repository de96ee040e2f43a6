# Installation: the three libraries, the SDK headers, nyxui, the configuration schemas, a
# CMake package and its pkg-config files; with the Qt adapter, its library, headers (in an
# include folder of their own), the package's component "Qt" and a pkg-config file.
include(CMakePackageConfigHelpers)

set(NYX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NYXUICommand)

install(TARGETS nyxplatform nyxhost NYXUICommand
    EXPORT NYXUICommandTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The SDK: the API headers that each library names (nyx_api_headers(), cmake/NyxIncludeRoots.cmake);
# everything else is internal and is not installed.
nyx_api_header_list(NYX_SDK_HEADERS nyxplatform nyxhost NYXUICommand)
foreach(header IN LISTS NYX_SDK_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nyxui/${folder})
endforeach()

# The schemas of the two configuration file formats, for editors (docs/authoring.md); the
# library carries its own copy.
file(GLOB NYX_SCHEMA_FILES ${PROJECT_SOURCE_DIR}/authoring/schemas/*.schema.json)
install(FILES ${NYX_SCHEMA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/nyxuicommand/schemas)

# The Qt adapter: its own export set, which the package loads only for its component "Qt",
# so that a host without Qt never needs Qt to find the package.
if(NYX_WITH_QT)
    install(TARGETS NYXUICommandQt
        EXPORT NYXUICommandQtTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    nyx_api_header_list(NYX_QT_HEADERS NYXUICommandQt)
    foreach(header IN LISTS NYX_QT_HEADERS)
        get_filename_component(folder ${header} DIRECTORY)
        install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nyxui-qt/${folder})
    endforeach()
    install(EXPORT NYXUICommandQtTargets NAMESPACE NYXUICommand:: DESTINATION ${NYX_INSTALL_CMAKEDIR})
endif()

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
# nyxuicommand-qt for Qt hosts (the adapter and the libraries under it, and Qt 6 Widgets).
set(NYX_PC_FILES nyxuicommand nyxuicommand-plugin)
if(NYX_WITH_QT)
    list(APPEND NYX_PC_FILES nyxuicommand-qt)
endif()
foreach(pc IN LISTS NYX_PC_FILES)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
