# Test registration: one function for every test executable and one for every plugin
# library that tests load with the real loader.

include(GoogleTest)

# Plugin libraries built for tests land here; tests read the folder from NYX_TEST_PLUGIN_DIR.
set(NYX_TEST_PLUGIN_DIR ${PROJECT_BINARY_DIR}/test-plugins)

# add_nyx_test(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>])
# Builds a GoogleTest executable linked with gtest_main and gmock and registers each of its
# tests with CTest. DEPENDS names plugin libraries or tools the tests load or run.
function(add_nyx_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE nyx_test_support ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        NYX_TEST_PLUGIN_DIR="${NYX_TEST_PLUGIN_DIR}"
        NYX_BINARY_DIR="${PROJECT_BINARY_DIR}"
        NYX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    nyx_target_warnings(${name})
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# add_nyx_plugin(<name> SOURCES <files...> [LIBS <targets...>])
# A MODULE library that tests load through the library manager or the COM runtime.
function(add_nyx_plugin name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE nyxhost ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${NYX_TESTS_INCLUDE_ROOT})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${NYX_TEST_PLUGIN_DIR} PREFIX "lib")
    nyx_target_warnings(${name})
endfunction()
