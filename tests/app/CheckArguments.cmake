# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real executable with arguments it must refuse: each run prints exactly the refusal on
# standard error, nothing on standard output, and exits 64.
set(refused "-psn_12x" "-psn" "-interval" "-psn_1\;x" "--help" "-psn_١٢a")
foreach(arguments IN LISTS refused)
    string(REPLACE ";" " " shown "${arguments}")
    execute_process(COMMAND ${DORVO} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 64)
        message(FATAL_ERROR "dorvo ${shown}: exit status ${status}, expected 64")
    endif()
    if(NOT err STREQUAL "Dorvo does not accept command-line options.\n")
        message(FATAL_ERROR "dorvo ${shown}: standard error was '${err}'")
    endif()
    if(NOT out STREQUAL "")
        message(FATAL_ERROR "dorvo ${shown}: printed '${out}' on standard output")
    endif()
endforeach()
