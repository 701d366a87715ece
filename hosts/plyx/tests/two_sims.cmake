# Runs two `plyxhost --sim` at once and passes when both streamed: exit 0 each, and each
# printed its stream. A pipeline starts both together; the first writes into a file of its
# own, so nothing passes between them.
# -DPROGRAM=plyxhost -DFOLDER=a folder for the test's registry store and the first run's output
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(ENV{XH_REGISTRY_ROOT} "${FOLDER}/registry")
execute_process(
  COMMAND sh -c "\"$0\" --sim --seconds 1 > \"$1\" 2>&1" "${PROGRAM}" "${FOLDER}/first.txt"
  COMMAND "${PROGRAM}" --sim --seconds 1
  RESULTS_VARIABLE codes
  OUTPUT_VARIABLE second
  ERROR_VARIABLE err)
file(READ "${FOLDER}/first.txt" first)
file(REMOVE_RECURSE "${FOLDER}")
message("first run:\n${first}\nsecond run:\n${second}${err}")
if(NOT codes STREQUAL "0;0")
  message(FATAL_ERROR "exit codes ${codes}: both runs should stream")
endif()
foreach(out IN ITEMS "${first}" "${second}")
  if(NOT out MATCHES "Streamed [0-9]+ buffer switches")
    message(FATAL_ERROR "a run printed no stream")
  endif()
endforeach()
