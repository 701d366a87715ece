# Pulls the simulated device out during `plyxhost --sim` and plugs it in again: the run opens
# the driver again at the reset request, streams on and exits 0.
# -DPROGRAM=plyxhost -DEMULATOR=what runs it (empty: itself) -DFOLDER=a folder for the test's
# registry store
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(ENV{XH_REGISTRY_ROOT} "${FOLDER}/registry")
execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}" --sim --seconds 3 --pull 1 --replug 0.5
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${FOLDER}")
message("${out}${err}")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "exit code ${code}: the run should stream on after the device returned")
endif()
foreach(line IN ITEMS "The simulated device is pulled out." "the driver is opened again"
                      "The simulated device is plugged in again." "The stream runs again.")
  string(FIND "${out}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the run did not print: ${line}")
  endif()
endforeach()
