# Script mode: install, configure the consumer with find_package, build, run; then compile the
# same program with the flags pkg-config gives.
file(REMOVE_RECURSE ${NYX_WORK_DIR})
set(prefix ${NYX_WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${NYX_BINARY_DIR} --prefix ${prefix})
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
run(c++ ${NYX_CONSUMER_SOURCE}/main.cpp ${flags} -Wl,-rpath,${prefix}/lib -o ${NYX_WORK_DIR}/nyx_consumer_pc)
run(${NYX_WORK_DIR}/nyx_consumer_pc)
if(NOT last_output MATCHES "consumer: 0x83250001")
    message(FATAL_ERROR "unexpected pkg-config consumer output: ${last_output}")
endif()
