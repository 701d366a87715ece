# A plain start with no display: one line on standard error that says how to run offscreen,
# exit 1, no window system touched and nothing left in the folder it ran in. It runs with a
# private folder and sync segment of its own: a mixer of the same build running on the machine
# would otherwise take it for a second start.
#   cmake -DPROGRAM=path -P check_no_display.cmake   (run with DISPLAY, WAYLAND_DISPLAY and
#                                                     QT_QPA_PLATFORM unset)
cmake_minimum_required(VERSION 3.20)
set(folder "${CMAKE_CURRENT_BINARY_DIR}/no_display_run")
set(runtime "${CMAKE_CURRENT_BINARY_DIR}/no_display_runtime")
file(REMOVE_RECURSE "${folder}" "${runtime}")
file(MAKE_DIRECTORY "${folder}" "${runtime}")
file(CHMOD "${runtime}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{XDG_RUNTIME_DIR} "${runtime}")
set(ENV{XH_SYNC_NAMESPACE} "/no-display")
execute_process(COMMAND "${PROGRAM}" WORKING_DIRECTORY "${folder}" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(GLOB left RELATIVE "${folder}" "${folder}/*")
file(REMOVE_RECURSE "${folder}" "${runtime}")
if(NOT rc STREQUAL "1")
  message(FATAL_ERROR "ended with ${rc}, not 1:\n${out}\n${err}")
endif()
string(REGEX MATCHALL "\n" newlines "${err}")
list(LENGTH newlines lines)
if(NOT lines EQUAL 1 OR NOT err MATCHES "QT_QPA_PLATFORM=offscreen")
  message(FATAL_ERROR "wanted one line naming QT_QPA_PLATFORM=offscreen, got:\n${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "printed on standard output:\n${out}")
endif()
if(left)
  message(FATAL_ERROR "left files behind: ${left}")
endif()
