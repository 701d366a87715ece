# Fuzz targets: libFuzzer with AddressSanitizer and UBSan, built by clang in the `fuzz`
# preset only (XH_FUZZ=ON), so the linux, win64 and win32 builds stay as they are.
#
#   xh_add_fuzz_target(NAME SOURCES ... [LIBS ...] [LABELS ...] [SHARE N])
#
# The sources define the entry function LLVMFuzzerTestOneInput and XhFuzzSeeds() (the valid
# inputs the tests build, see tests/fuzz/xh_fuzz.h). The target is registered as a test that
# writes its seeds, replays the kept regression inputs of fuzz/regressions/NAME beside the
# calling CMakeLists.txt, fuzzes for XH_FUZZ_SECONDS and fails on any finding, printing the
# input that reproduces it. A finding, once fixed, goes into that folder. SHARE N gives a
# target whose every input is costly N times the others' time.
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
endif()

function(xh_add_fuzz_target name)
  cmake_parse_arguments(F "" "SHARE" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT XH_FUZZ)
    return()
  endif()
  if(NOT F_SHARE)
    set(F_SHARE 1)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} xh_fuzz_support)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(xh_fuzz ${name})
  xh_top_label(top)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/fuzz-run.sh $<TARGET_FILE:${name}> ${XH_FUZZ_SECONDS}
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}.run ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name}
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
