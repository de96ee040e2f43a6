# Script mode, on the package installed in NYX_PREFIX: configure the consumer with
# find_package, build, run; then compile the same program with the flags pkg-config gives.
file(REMOVE_RECURSE ${NYX_WORK_DIR})
set(prefix ${NYX_PREFIX})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${NYX_CONSUMER_SOURCE} -B ${NYX_WORK_DIR}/build -G ${NYX_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${NYX_WORK_DIR}/build)
run(${NYX_WORK_DIR}/build/nyx_consumer)
if(NOT last_output MATCHES "consumer: 0x83250001")
    message(FATAL_ERROR "unexpected consumer output: ${last_output}")
endif()

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig)
run(${PKG_CONFIG} --cflags --libs nyxuicommand)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
# The documented line: the libraries' folder comes from pkg-config too.
run(${PKG_CONFIG} --variable=libdir nyxuicommand)
string(STRIP "${last_output}" libdir)
run(c++ ${NYX_CONSUMER_SOURCE}/main.cpp ${flags} -Wl,-rpath,${libdir} -o ${NYX_WORK_DIR}/nyx_consumer_pc)
run(${NYX_WORK_DIR}/nyx_consumer_pc)
if(NOT last_output MATCHES "consumer: 0x83250001")
    message(FATAL_ERROR "unexpected pkg-config consumer output: ${last_output}")
endif()

# The example host of docs/embedding.md, from its own folder against the installed package:
# with CMake, then with pkg-config (the host in C++20, which the package must not downgrade).
function(check_example_host host plugins)
    run(${host} ${NYX_EXAMPLE_HOST_SOURCE}/commands.json ${plugins})
    file(READ ${NYX_EXAMPLE_HOST_SOURCE}/expected-output.txt expected)
    if(NOT last_output STREQUAL expected)
        message(FATAL_ERROR "${host} printed:\n${last_output}\ninstead of:\n${expected}")
    endif()
endfunction()

run(${CMAKE_COMMAND} -S ${NYX_EXAMPLE_HOST_SOURCE} -B ${NYX_WORK_DIR}/host-build -G ${NYX_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${NYX_WORK_DIR}/host-build)
check_example_host(${NYX_WORK_DIR}/host-build/nyx_example_host ${NYX_WORK_DIR}/host-build/plugins)

file(MAKE_DIRECTORY ${NYX_WORK_DIR}/host-pc/plugins)
run(c++ -std=c++20 ${NYX_EXAMPLE_HOST_SOURCE}/ExampleHost.cpp ${flags} -Wl,-rpath,${libdir}
    -o ${NYX_WORK_DIR}/host-pc/nyx_example_host)
# The plugin with the plugin SDK's flags: it needs the host runtime, not the library.
run(${PKG_CONFIG} --cflags --libs nyxuicommand-plugin)
string(STRIP "${last_output}" plugin_flags)
separate_arguments(plugin_flags UNIX_COMMAND "${plugin_flags}")
if(plugin_flags MATCHES "-lNYXUICommand")
    message(FATAL_ERROR "pkg-config nyxuicommand-plugin names the library: ${plugin_flags}")
endif()
run(c++ -std=c++20 -shared -fPIC ${NYX_EXAMPLE_HOST_SOURCE}/ExampleGreeting.cpp ${plugin_flags}
    -o ${NYX_WORK_DIR}/host-pc/plugins/libExampleGreeting.so)
check_example_host(${NYX_WORK_DIR}/host-pc/nyx_example_host ${NYX_WORK_DIR}/host-pc/plugins)

# The Qt drawing example against the installed adapter (the package's component "Qt"), with
# CMake and with pkg-config; each renders its window offscreen into a PNG.
if(NOT NYX_WITH_QT)
    return()
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
function(check_qt_draw program)
    set(picture ${NYX_WORK_DIR}/qt-draw-${ARGV1}.png)
    run(${program} --examples ${NYX_QT_DRAW_SOURCE}/.. --plugins ${NYX_EXAMPLE_PLUGINS} --classes ${NYX_EXAMPLE_CLASSES}
        --screenshot ${picture})
    file(SIZE ${picture} bytes)
    if(bytes LESS 10000)
        message(FATAL_ERROR "${program} wrote a screenshot of only ${bytes} bytes")
    endif()
endfunction()
run(${CMAKE_COMMAND} -S ${NYX_QT_DRAW_SOURCE} -B ${NYX_WORK_DIR}/qt-draw-build -G ${NYX_GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${NYX_WORK_DIR}/qt-draw-build)
check_qt_draw(${NYX_WORK_DIR}/qt-draw-build/nyx_qt_draw cmake)

run(${PKG_CONFIG} --cflags --libs nyxuicommand-qt)
string(STRIP "${last_output}" qt_flags)
separate_arguments(qt_flags UNIX_COMMAND "${qt_flags}")
file(GLOB qt_draw_sources ${NYX_QT_DRAW_SOURCE}/*.cpp)
run(c++ -std=c++17 -fPIC ${qt_draw_sources} ${qt_flags} -Wl,-rpath,${libdir}
    -DNYX_QT_DRAW_EXAMPLES="${NYX_QT_DRAW_SOURCE}/.." -DNYX_QT_DRAW_PLUGINS="" -DNYX_QT_DRAW_CLASSES=""
    -o ${NYX_WORK_DIR}/nyx_qt_draw_pc)
check_qt_draw(${NYX_WORK_DIR}/nyx_qt_draw_pc pkg-config)
