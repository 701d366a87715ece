# Fuzz targets: libFuzzer with AddressSanitizer and UBSan, built by clang in the `fuzz`
# preset only (XH_FUZZ=ON), so the linux, win64 and win32 builds stay as they are.
#
#   xh_add_fuzz_target(NAME SOURCES ... [LIBS ...] [LABELS ...] [SHARE N])
#
# The sources define the entry function LLVMFuzzerTestOneInput and XhFuzzSeeds() (the valid
# inputs the tests build, see tests/fuzz/xh_fuzz.h). The target is registered as a test that
# writes its seeds, replays the kept regression inputs of regressions/NAME beside its first
# source (the harness), fuzzes for XH_FUZZ_SECONDS and fails on any finding, printing the
# input that reproduces it. A finding, once fixed, goes into that folder; a regressions
# folder that names no target there fails the configure step. SHARE N gives a target whose
# every input is costly N times the others' time.
set(XH_FUZZ OFF CACHE BOOL "Build the fuzz targets (clang, libFuzzer)")
set(XH_FUZZ_SECONDS 10 CACHE STRING "Fuzzing time of each target's test, in seconds")

if(XH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "fuzz targets need clang (the fuzz preset)")
  endif()
  # Everything the targets link is instrumented; only the targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # An object library: libFuzzer only refers weakly to LLVMFuzzerInitialize, which an archive
  # member would not satisfy.
  add_library(xh_fuzz_support OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_support.cpp)
  target_include_directories(xh_fuzz_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/fuzz)
  add_custom_target(xh_fuzz)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL xh_check_fuzz_regressions)
endif()

# The folder of kept inputs that a target replays: beside its harness.
function(xh_fuzz_regressions_dir out name first_source)
  get_filename_component(harness "${first_source}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(folder "${harness}" DIRECTORY)
  set(${out} "${folder}/regressions/${name}" PARENT_SCOPE)
endfunction()

# Every fuzz/regressions/NAME folder of the tree must be the folder a target replays: inputs
# kept anywhere else would never run.
function(xh_check_fuzz_regressions)
  get_property(replayed GLOBAL PROPERTY XH_FUZZ_REGRESSION_DIRS)
  set(pattern "*")
  set(stray "")
  foreach(depth RANGE 1 8)
    file(GLOB dirs LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${pattern}/regressions/*")
    foreach(dir IN LISTS dirs)
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
      if(NOT rel MATCHES "^build/" AND NOT dir IN_LIST replayed)
        list(APPEND stray "${rel}")
      endif()
    endforeach()
    string(APPEND pattern "/*")
  endforeach()
  if(stray)
    list(JOIN stray "\n  " text)
    message(FATAL_ERROR "fuzz regression folders that no target replays (a target replays "
                        "regressions/NAME beside its harness):\n  ${text}")
  endif()
endfunction()

function(xh_add_fuzz_target name)
  cmake_parse_arguments(F "" "SHARE" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT XH_FUZZ)
    return()
  endif()
  if(NOT F_SHARE)
    set(F_SHARE 1)
  endif()
  list(GET F_SOURCES 0 harness)
  xh_fuzz_regressions_dir(regressions ${name} "${harness}")
  set_property(GLOBAL APPEND PROPERTY XH_FUZZ_REGRESSION_DIRS "${regressions}")
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} xh_fuzz_support)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(xh_fuzz ${name})
  xh_top_label(top)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/fuzz-run.sh $<TARGET_FILE:${name}> ${XH_FUZZ_SECONDS}
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}.run ${regressions}
                   ${F_SHARE})
  math(EXPR limit "${XH_FUZZ_SECONDS} * ${F_SHARE} * 3 + 60")
  set_tests_properties(${name} PROPERTIES LABELS "${top};fuzz;${F_LABELS}" TIMEOUT ${limit})
endfunction()

# Sources that fuzz targets run through in bulk but that parse nothing themselves (models
# written value by value, say): their comparisons are not traced, which costs more than
# their edges tell. Edge coverage and the sanitizers stay.
function(xh_fuzz_untraced_compares)
  if(XH_FUZZ)
    set_property(SOURCE ${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                 APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()
