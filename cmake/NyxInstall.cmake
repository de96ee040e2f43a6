# Installation: the three libraries, their headers (the SDK), nyxui, a CMake package and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(NYX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NYXUICommand)

install(TARGETS nyxplatform nyxhost NYXUICommand nyx_rapidjson
    EXPORT NYXUICommandTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(folder platform host config execution engine authoring diagnostics module resources)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nyxui/${folder}
        FILES_MATCHING PATTERN "*.h" PATTERN "*.inl")
endforeach()

install(EXPORT NYXUICommandTargets NAMESPACE NYXUICommand:: DESTINATION ${NYX_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NYXUICommandConfig.cmake.in
    ${PROJECT_BINARY_DIR}/NYXUICommandConfig.cmake INSTALL_DESTINATION ${NYX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NYXUICommandConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NYXUICommandConfig.cmake ${PROJECT_BINARY_DIR}/NYXUICommandConfigVersion.cmake
    DESTINATION ${NYX_INSTALL_CMAKEDIR})

# The pkg-config file finds the prefix relative to itself, so the installed tree can move.
file(RELATIVE_PATH NYX_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NYX_PC_TO_PREFIX "${NYX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/nyxuicommand.pc.in ${PROJECT_BINARY_DIR}/nyxuicommand.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nyxuicommand.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
