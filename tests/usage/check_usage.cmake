# A program's command line: --help prints the usage on standard output and ends with 0; an
# unknown option prints it on standard error and ends with 64.
#   cmake -DPROGRAM=path -P check_usage.cmake
if(NOT PROGRAM)
  message(FATAL_ERROR "PROGRAM not given")
endif()

execute_process(COMMAND "${PROGRAM}" --help
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "--help ended with ${rc}: ${err}")
endif()
if(NOT out MATCHES "usage:")
  message(FATAL_ERROR "--help printed no usage on standard output:\n${out}")
endif()
if(err MATCHES "usage:")
  message(FATAL_ERROR "--help printed the usage on standard error")
endif()

execute_process(COMMAND "${PROGRAM}" --no-such-option
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc STREQUAL "64")
  message(FATAL_ERROR "an unknown option ended with ${rc}, not 64: ${err}")
endif()
if(NOT err MATCHES "usage:")
  message(FATAL_ERROR "an unknown option printed no usage on standard error:\n${err}")
endif()
if(out MATCHES "usage:")
  message(FATAL_ERROR "an unknown option printed the usage on standard output")
endif()
