# Script mode: builds tests/consumer/headers against the package in NYX_PREFIX, once with g++
# and once with clang++.
file(REMOVE_RECURSE ${NYX_WORK_DIR})
# As many compilers at once as the build was given (CMAKE_BUILD_PARALLEL_LEVEL), else four.
set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
if(NOT jobs)
    set(jobs 4)
endif()
foreach(compiler g++ clang++)
    find_program(compiler_path ${compiler} NO_CACHE REQUIRED)
    set(build ${NYX_WORK_DIR}/${compiler})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/headers -B ${build} -G ${NYX_GENERATOR}
            -DCMAKE_CXX_COMPILER=${compiler_path} -DCMAKE_PREFIX_PATH=${NYX_PREFIX}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configuring with ${compiler} failed:\n${out}\n${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --parallel ${jobs} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "a header does not compile on its own with ${compiler}:\n${out}\n${err}")
    endif()
endforeach()
