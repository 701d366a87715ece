# A program's command line: --help and -h, also after a wrong option, print the usage on
# standard output and end with 0; an unknown option, and each command line in REFUSED, prints
# it on standard error and ends with 64. Every run is made in an empty folder, which must stay
# empty.
#   cmake -DPROGRAM=path [-DLAUNCHER=runner] [-DREFUSED=line|line...] -P check_usage.cmake
# LAUNCHER runs the program (Wine for a Windows build). A REFUSED line's words are separated by
# blanks; <empty> stands for an empty word.
cmake_minimum_required(VERSION 3.20)
if(NOT PROGRAM)
  message(FATAL_ERROR "PROGRAM not given")
endif()
get_filename_component(name "${PROGRAM}" NAME)
set(folder "${CMAKE_CURRENT_BINARY_DIR}/usage_run_${name}")

# Runs PROGRAM with the words of `line`: it must end with want_rc and print the usage on the
# stream named by usage_on (OUTPUT or ERROR) and not on the other one.
function(check_line line want_rc usage_on)
  set(what "[${line}]")
  string(REPLACE " " ";" words "${line}")
  set(quoted "")
  foreach(word IN LISTS words)
    if(word STREQUAL "<empty>")
      string(APPEND quoted " \"\"")
    else()
      string(APPEND quoted " \"${word}\"")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  set(run "execute_process(COMMAND \${LAUNCHER} \"\${PROGRAM}\"${quoted}
    WORKING_DIRECTORY \"\${folder}\" RESULT_VARIABLE rc OUTPUT_VARIABLE OUTPUT ERROR_VARIABLE ERROR TIMEOUT 120)")
  cmake_language(EVAL CODE "${run}")
  # Under Wine a start now and then ends at once with 1 and prints nothing (no usage line makes
  # a program of ours end that way): such a run is made once more.
  if(LAUNCHER AND rc STREQUAL "1" AND NOT want_rc STREQUAL "1" AND OUTPUT STREQUAL "" AND ERROR STREQUAL "")
    message(STATUS "${what} ended with 1 and printed nothing under the launcher; run again")
    cmake_language(EVAL CODE "${run}")
  endif()
  file(GLOB left RELATIVE "${folder}" "${folder}/*")
  file(REMOVE_RECURSE "${folder}")
  set(OUTPUT_name "standard output")
  set(ERROR_name "standard error")
  if(usage_on STREQUAL "OUTPUT")
    set(other ERROR)
  else()
    set(other OUTPUT)
  endif()
  if(NOT rc STREQUAL want_rc)
    message(FATAL_ERROR "${what} ended with ${rc}, not ${want_rc}:\n${OUTPUT}\n${ERROR}")
  endif()
  if(NOT "${${usage_on}}" MATCHES "usage:")
    message(FATAL_ERROR "${what} printed no usage on ${${usage_on}_name}:\n${${usage_on}}")
  endif()
  if("${${other}}" MATCHES "usage:")
    message(FATAL_ERROR "${what} printed the usage on ${${other}_name}")
  endif()
  if(left)
    message(FATAL_ERROR "${what} left files behind: ${left}")
  endif()
endfunction()

check_line("--help" 0 OUTPUT)
check_line("-h" 0 OUTPUT)
check_line("--no-such-option --help" 0 OUTPUT)
check_line("--no-such-option" 64 ERROR)
string(REPLACE "|" ";" refused "${REFUSED}")
foreach(line IN LISTS refused)
  check_line("${line}" 64 ERROR)
endforeach()
