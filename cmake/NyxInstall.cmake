# Installation: the three libraries, the SDK headers, nyxui, a CMake package and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(NYX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NYXUICommand)

install(TARGETS nyxplatform nyxhost NYXUICommand
    EXPORT NYXUICommandTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The SDK: the headers that a host or a plugin includes (docs/embedding.md and docs/sdk.md
# list them) and the headers they include themselves. Everything else is internal.
set(NYX_SDK_HEADERS
    platform/Bstr.h platform/CString.h platform/ComError.h platform/ComObject.h platform/ComPtr.h
    platform/ComRuntime.h platform/Dispatch.h platform/Export.h platform/FileSystem.h platform/Guid.h
    platform/Module.h platform/Resources.h platform/ScopedVariant.h platform/StatusCodes.h
    platform/Sync.h platform/TextConvert.h platform/Thread.h platform/Unknown.h platform/Variant.h
    platform/WideFormat.h platform/WinTypes.h
    host/AutomationObject.h host/CommandParamCache.h host/ErrorReport.h host/FileHelper.h
    host/HostInterfaces.h host/HostLog.h host/HostRuntime.h host/HostSettings.h host/JsonObject.h
    host/JsonReadError.h host/JsonReader.h host/Log.h host/LogHelper.h host/NYXException.h
    host/ProcedureBody.h host/ProcedureExecutor.h host/SdkVersion.h host/SelectedElements.h
    host/StringHelper.h host/SystemPathHelper.h
    config/LoadWarning.h config/NYXUICommandBody.h config/NYXUICommandEnableBlock.h
    config/NYXUICommandEnableItemBlock.h config/NYXUICommandItem.h config/NYXUICommands.h
    execution/NYXUIProcedureExecutor.h
    engine/NYXUICommandEngine.h
    authoring/LintFinding.h authoring/RuleLinter.h)
foreach(header IN LISTS NYX_SDK_HEADERS)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nyxui/${folder})
endforeach()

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
