# A program's command line: --help prints the usage on standard output and ends with 0; an
# unknown option prints it on standard error and ends with 64.
#   cmake -DPROGRAM=path [-DLAUNCHER=runner] -P check_usage.cmake
# LAUNCHER runs the program (Wine for a Windows build).
cmake_minimum_required(VERSION 3.20)
if(NOT PROGRAM)
  message(FATAL_ERROR "PROGRAM not given")
endif()

# Runs PROGRAM with one option: it must end with want_rc and print the usage on the stream
# named by usage_on (OUTPUT or ERROR) and not on the other one.
function(check_option option what want_rc usage_on)
  execute_process(COMMAND ${LAUNCHER} "${PROGRAM}" ${option}
    RESULT_VARIABLE rc OUTPUT_VARIABLE OUTPUT ERROR_VARIABLE ERROR TIMEOUT 120)
  set(OUTPUT_name "standard output")
  set(ERROR_name "standard error")
  if(usage_on STREQUAL "OUTPUT")
    set(other ERROR)
  else()
    set(other OUTPUT)
  endif()
  if(NOT rc STREQUAL want_rc)
    if(want_rc STREQUAL "0")
      message(FATAL_ERROR "${what} ended with ${rc}: ${ERROR}")
    endif()
    message(FATAL_ERROR "${what} ended with ${rc}, not ${want_rc}: ${ERROR}")
  endif()
  if(NOT "${${usage_on}}" MATCHES "usage:")
    message(FATAL_ERROR "${what} printed no usage on ${${usage_on}_name}:\n${${usage_on}}")
  endif()
  if("${${other}}" MATCHES "usage:")
    message(FATAL_ERROR "${what} printed the usage on ${${other}_name}")
  endif()
endfunction()

check_option(--help "--help" 0 OUTPUT)
check_option(--no-such-option "an unknown option" 64 ERROR)
