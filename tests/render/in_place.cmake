# An offline render tool given one file as its input and its output replaces it with its
# render, the one a copy of the file gives, and leaves nothing beside it.
#   cmake -DPROGRAM=path [-DLAUNCHER=runner] -DMAKE=word|word... -DFOLDER=path -P in_place.cmake
# MAKE is the command line that writes the input, less its --out.
cmake_minimum_required(VERSION 3.20)
foreach(v PROGRAM MAKE FOLDER)
  if(NOT ${v})
    message(FATAL_ERROR "${v} not given")
  endif()
endforeach()
string(REPLACE "|" ";" make "${MAKE}")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")

function(run)
  execute_process(COMMAND ${LAUNCHER} "${PROGRAM}" ${ARGN} WORKING_DIRECTORY "${FOLDER}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc STREQUAL "0")
    message(FATAL_ERROR "[${ARGN}] ended with ${rc}:\n${out}\n${err}")
  endif()
endfunction()

run(${make} --out input.wav)
file(COPY_FILE "${FOLDER}/input.wav" "${FOLDER}/copy.wav")
run(--in copy.wav --out expected.wav)
run(--in input.wav --out input.wav)
file(SHA256 "${FOLDER}/expected.wav" expected)
file(SHA256 "${FOLDER}/input.wav" got)
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "the input rendered in place differs from the render of its copy")
endif()
file(GLOB left RELATIVE "${FOLDER}" "${FOLDER}/*")
list(SORT left)
if(NOT left STREQUAL "copy.wav;expected.wav;input.wav")
  message(FATAL_ERROR "files after the runs: ${left}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
message(STATUS "rendered in place")
