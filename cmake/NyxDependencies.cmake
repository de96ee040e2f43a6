# Third-party dependencies, all from Debian's packages (scripts/install-deps.sh).

find_package(Threads REQUIRED)
find_package(RapidJSON REQUIRED CONFIG)
include(${CMAKE_CURRENT_LIST_DIR}/NyxRapidJSON.cmake)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

if(NYX_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(NYX_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
if(NYX_BUILD_TOOLS)
    find_package(CLI11 REQUIRED CONFIG)
endif()
