# Third-party dependencies, all from Debian's packages (scripts/install-deps.sh).

find_package(Threads REQUIRED)
find_package(RapidJSON REQUIRED CONFIG)
# RapidJSON's package sets only an include path; give it a target.
if(NOT TARGET nyx_rapidjson)
    add_library(nyx_rapidjson INTERFACE)
    target_include_directories(nyx_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

if(NYX_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(NYX_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
find_package(CLI11 REQUIRED CONFIG)
