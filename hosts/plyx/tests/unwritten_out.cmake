# `plyxhost --sim --out` naming a folder: the recording cannot be written, the run exits 3 and
# says so on standard error, not among the report on standard output.
# -DPROGRAM=plyxhost -DEMULATOR=what runs it (empty: itself) -DFOLDER=a folder for the test
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/taken.wav")
set(ENV{XH_REGISTRY_ROOT} "${FOLDER}/registry")
execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}" --sim --seconds 0.1 --out "${FOLDER}/taken.wav"
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${FOLDER}")
message("standard output:\n${out}standard error:\n${err}")
if(NOT code STREQUAL "3")
  message(FATAL_ERROR "exit code ${code}, not 3")
endif()
string(FIND "${err}" "taken.wav could not be written." at)
if(at LESS 0)
  message(FATAL_ERROR "standard error does not say the file could not be written")
endif()
string(FIND "${out}" "could not be written" at)
if(NOT at LESS 0)
  message(FATAL_ERROR "the failure is printed on standard output")
endif()
