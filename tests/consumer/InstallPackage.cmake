# Script mode: installs the build NYX_BINARY_DIR into the empty prefix NYX_PREFIX.
file(REMOVE_RECURSE ${NYX_PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${NYX_BINARY_DIR} --prefix ${NYX_PREFIX}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()
