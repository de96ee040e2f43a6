# Script mode: runs the example host NYX_EXAMPLE_HOST on the example command file with the
# procedure library folder NYX_EXAMPLE_PLUGINS and compares its output, line by line, with
# expected-output.txt of NYX_EXAMPLE_SOURCE.
execute_process(
    COMMAND ${NYX_EXAMPLE_HOST} ${NYX_EXAMPLE_SOURCE}/commands.json ${NYX_EXAMPLE_PLUGINS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the example host failed (${rc}):\n${out}\n${err}")
endif()
file(READ ${NYX_EXAMPLE_SOURCE}/expected-output.txt expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the example host printed:\n${out}\ninstead of:\n${expected}")
endif()
