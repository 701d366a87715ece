# xh_device_taker with an event or mutex name longer than a named object's: exit 3 and one
# line on standard error naming the cause.
# -DPROGRAM=xh_device_taker -DEMULATOR=what runs it (empty: itself)
string(REPEAT "n" 300 long)
foreach(option IN ITEMS --event --mutex)
  execute_process(
    COMMAND ${EMULATOR} "${PROGRAM}" ${option} "${long}" --wait-ms 0 --hold-ms 0
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  message("${option}: exit ${code}, standard error: ${err}")
  if(NOT code STREQUAL "3")
    message(FATAL_ERROR "${option}: exit code ${code}, not 3")
  endif()
  if(NOT err MATCHES "^xh_device_taker: [^\n]*too long[^\n]*\n$")
    message(FATAL_ERROR "${option}: standard error is not one line saying the name is too long")
  endif()
endforeach()
