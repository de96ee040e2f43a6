# Installation: the three libraries, the SDK headers, nyxui, the configuration schemas, a
# CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(NYX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NYXUICommand)

install(TARGETS nyxplatform nyxhost NYXUICommand
    EXPORT NYXUICommandTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The SDK: every header that declares exported API (NYX_API), the header-only parts of the
# SDK below, and every header these include (docs/embedding.md and docs/sdk.md list the ones
# to include). Everything else is internal and is not installed.
set(NYX_SDK_HEADER_ONLY
    platform/ComObject.h platform/ComPtr.h platform/StatusCodes.h platform/WinTypes.h
    host/AutomationObject.h host/SdkVersion.h)
set(NYX_SDK_HEADERS ${NYX_SDK_HEADER_ONLY})
foreach(folder platform host config execution engine authoring)
    file(GLOB folder_headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS folder_headers)
        file(STRINGS ${PROJECT_SOURCE_DIR}/${header} marked REGEX "NYX_API")
        if(marked)
            list(APPEND NYX_SDK_HEADERS ${header})
        endif()
    endforeach()
endforeach()
set(pending ${NYX_SDK_HEADERS})
while(pending)
    list(POP_FRONT pending header)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
        if(NOT included IN_LIST NYX_SDK_HEADERS)
            list(APPEND NYX_SDK_HEADERS ${included})
            list(APPEND pending ${included})
        endif()
    endforeach()
endwhile()
list(SORT NYX_SDK_HEADERS)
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
configure_file(${PROJECT_SOURCE_DIR}/cmake/nyxuicommand.pc.in ${PROJECT_BINARY_DIR}/nyxuicommand.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/nyxuicommand.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
