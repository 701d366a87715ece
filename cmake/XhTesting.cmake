# Test registration.
#
#   xh_add_gtest(NAME SOURCES ... [LIBS ...] [LABELS ...] [WIN64] [NO_UNITY])
#   xh_sanitize(TARGET address|thread)
#
# Builds a GoogleTest executable and registers it with CTest, labelled with the top folder
# it lives in plus LABELS. On `linux` every test is built; on `win64` the tests marked WIN64,
# run under Wine; on `win32` none. Mark WIN64 every test of code that ships inside a Windows
# binary: its floating-point and integer behaviour is checked where it is built. Only tests
# that need Linux-only pieces (Qt, the Linux fixtures, sanitizers) stay unmarked, with the
# reason beside their registration.
include(CTest)
include(XhFuzzing)

# The fuzz preset builds and runs the fuzz targets only.
set(XH_BUILD_TESTS OFF)
if(BUILD_TESTING AND NOT XH_TARGET STREQUAL "win32" AND NOT XH_FUZZ)
  set(XH_BUILD_TESTS ON)
endif()

if(XH_BUILD_TESTS)
  if(XH_TARGET STREQUAL "linux")
    find_package(GTest REQUIRED)
    find_package(Threads REQUIRED)
  else()
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(t gtest gtest_main gmock)
      if(NOT TARGET GTest::${t})
        add_library(GTest::${t} ALIAS ${t})
      endif()
    endforeach()
  endif()
endif()

if(XH_TARGET STREQUAL "win64" AND XH_BUILD_TESTS)
  set(XH_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh CACHE FILEPATH "" FORCE)
  # The prefix is prepared once per build, before the first Wine test; the session's desktop
  # is held up until the last one.
  add_executable(xh_wine_desktop ${CMAKE_CURRENT_LIST_DIR}/wine-desktop.cpp)
  target_link_options(xh_wine_desktop PRIVATE -static)
  add_test(NAME wine_prefix_setup COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh ${XH_WINE_PREFIX}
                                          $<TARGET_FILE:xh_wine_desktop>)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine LABELS "platform")
  add_test(NAME wine_server_wait COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh ${XH_WINE_PREFIX} --wait)
  set_tests_properties(wine_server_wait PROPERTIES FIXTURES_CLEANUP wine LABELS "platform")
endif()

function(xh_top_label out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# Builds that instrument a test program with a sanitizer run on linux only (MinGW has none).
# Those that found faults are always built; the others when XH_SANITIZER_TWINS is on.
set(XH_SANITIZE OFF)
if(XH_TARGET STREQUAL "linux" AND XH_BUILD_TESTS)
  set(XH_SANITIZE ON)
endif()
option(XH_SANITIZER_TWINS "Also build the sanitizer builds of tests that found nothing so far" OFF)
set(XH_SANITIZE_ALL OFF)
if(XH_SANITIZE AND XH_SANITIZER_TWINS)
  set(XH_SANITIZE_ALL ON)
endif()

function(_xh_sanitize_flags target kind)
  if(kind STREQUAL "address")
    set(flags -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  elseif(kind STREQUAL "thread")
    set(flags -fsanitize=thread)
  else()
    message(FATAL_ERROR "xh_sanitize: unknown kind ${kind}")
  endif()
  # Reports need line tables.
  target_compile_options(${target} PRIVATE ${flags} -fno-omit-frame-pointer -g1)
  target_link_options(${target} PRIVATE ${flags})
endfunction()

# A sanitized program compiles its sources in batches as well, even one marked NO_UNITY. Each
# test source (one in a tests/ folder) goes with the sources it is batched with in its plain
# test program, so that sources that clash stay apart as they do there; one that no plain
# program batches keeps an object of its own. The code under test is batched by folder. Batches
# are formed at the end of the top folder, when the sources of all programs are known.
set_property(GLOBAL PROPERTY XH_BATCHED_TESTS "")
set_property(GLOBAL PROPERTY XH_SANITIZED_TESTS "")

# Records, for each source of a plain test program, the batch CMake compiles it in: its C++
# sources in order, UNITY_BUILD_BATCH_SIZE at a time. The first program to batch a source wins.
function(_xh_record_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  set(index 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE full)
    # CMake leaves out of its batches the sources with compile settings of their own.
    set(skip OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES)
      get_source_file_property(value ${full} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(skip ON)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    math(EXPR batch "${index} / ${size}")
    math(EXPR index "${index} + 1")
    get_property(known GLOBAL PROPERTY "XH_BATCH ${full}" SET)
    if(NOT known)
      set_property(GLOBAL PROPERTY "XH_BATCH ${full}" "${target}_${batch}")
    endif()
  endforeach()
endfunction()

# The code under test is batched by folder, as the libraries are; generated code keeps one
# object per source.
function(_xh_batched_code out full)
  string(FIND "${full}" "${PROJECT_BINARY_DIR}/" at)
  if(at EQUAL 0)
    set(${out} OFF PARENT_SCOPE)
  else()
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

function(_xh_sanitize_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE full)
    cmake_path(RELATIVE_PATH full BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    _xh_batched_code(batched "${full}")
    set(group "")
    if(rel MATCHES "(^|/)tests/")
      get_property(group GLOBAL PROPERTY "XH_BATCH ${full}")
    elseif(batched)
      cmake_path(GET rel PARENT_PATH folder)
      string(MAKE_C_IDENTIFIER "${folder}" folder)
      if(NOT DEFINED count_${folder})
        set(count_${folder} 0)
      endif()
      math(EXPR batch "${count_${folder}} / ${size}")
      math(EXPR count_${folder} "${count_${folder}} + 1")
      set(group "code_${folder}_${batch}")
    endif()
    # A source without a group is compiled on its own.
    if(group)
      set_source_files_properties(${full} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
    endif()
  endforeach()
endfunction()

function(_xh_form_batches)
  get_property(batched GLOBAL PROPERTY XH_BATCHED_TESTS)
  get_property(sanitized GLOBAL PROPERTY XH_SANITIZED_TESTS)
  foreach(target IN LISTS batched)
    if(NOT target IN_LIST sanitized)
      _xh_record_batches(${target})
    endif()
  endforeach()
  foreach(target IN LISTS sanitized)
    _xh_sanitize_batches(${target})
  endforeach()
endfunction()
if(XH_SANITIZE)
  cmake_language(DEFER CALL _xh_form_batches)
endif()

function(xh_sanitize target kind)
  _xh_sanitize_flags(${target} ${kind})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_property(GLOBAL APPEND PROPERTY XH_SANITIZED_TESTS ${target})
  target_precompile_headers(${target} REUSE_FROM xh_test_pch_${kind})
endfunction()

# The sources of the libraries, as full paths: a sanitized test compiles the code under test
# into itself rather than linking the uninstrumented libraries.
function(xh_library_sources out)
  set(all "")
  foreach(lib IN LISTS ARGN)
    get_target_property(sources ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      list(APPEND all ${source})
    endforeach()
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Compile and link flags every test program shares. -O1 without debug information (the last
# -O and -g count) compiles about 45 % faster; the libraries under test keep the build type's
# flags. -fPIC throughout, as the Qt libraries ask of their users, so that one precompiled
# header fits every test program.
function(_xh_test_program_flags target)
  target_compile_options(${target} PRIVATE -O1 -g0)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  if(XH_WINDOWS)
    xh_link_static(${target})
  else()
    target_compile_options(${target} PRIVATE -fPIC)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
  xh_ccache_precompiled_headers(${target})
endfunction()

# The test framework's header is compiled once per flavour (plain, each sanitizer, and with
# the shared Qt headers for test programs with moc) into a precompiled header that all test
# programs of that flavour reuse; a program whose flags differ falls back to the headers with
# a warning (-Winvalid-pch). No test includes gmock's header: a larger header costs every
# object more to load than it saves.
if(XH_BUILD_TESTS)
  set(pch_source ${CMAKE_BINARY_DIR}/xh_test_pch.cpp)
  file(CONFIGURE OUTPUT ${pch_source} CONTENT "// Donor of the test programs' precompiled header.\n")
  set(flavours plain)
  if(XH_SANITIZE)
    list(APPEND flavours address thread)
  endif()
  if(XH_HAVE_QT)
    list(APPEND flavours qt)
  endif()
  foreach(flavour IN LISTS flavours)
    add_executable(xh_test_pch_${flavour} EXCLUDE_FROM_ALL ${pch_source})
    _xh_test_program_flags(xh_test_pch_${flavour})
    set(headers <gtest/gtest.h>)
    if(flavour STREQUAL "qt")
      target_link_libraries(xh_test_pch_qt PRIVATE Qt6::Widgets)
      list(APPEND headers ${XH_QT_PCH_HEADERS})
    elseif(NOT flavour STREQUAL "plain")
      _xh_sanitize_flags(xh_test_pch_${flavour} ${flavour})
    endif()
    target_precompile_headers(xh_test_pch_${flavour} PRIVATE ${headers})
  endforeach()
endif()

function(xh_add_gtest name)
  cmake_parse_arguments(T "WIN64;NO_UNITY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT XH_BUILD_TESTS)
    return()
  endif()
  if(XH_TARGET STREQUAL "win64" AND NOT T_WIN64)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Test programs build at -O1 without debug information (see _xh_test_program_flags).
  # Their sources are compiled in batches like all others; NO_UNITY keeps one object per source.
  if(T_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  else()
    set_property(GLOBAL APPEND PROPERTY XH_BATCHED_TESTS ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  _xh_test_program_flags(${name})
  target_precompile_headers(${name} REUSE_FROM xh_test_pch_plain)
  xh_top_label(top)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${top};${T_LABELS}" TIMEOUT 600)
  if(XH_TARGET STREQUAL "win64")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# A check that runs on the build machine itself (never under an emulator), e.g. reading a
# Windows binary's export table. Registered on every target, including win32.
function(xh_add_host_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS" ${ARGN})
  # A tool left out of the win32 build has nothing to check there.
  if(NOT BUILD_TESTING OR (XH_TOOL_DIR AND XH_TARGET STREQUAL "win32"))
    return()
  endif()
  xh_top_label(top)
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${top};host;${T_LABELS}")
endfunction()

# A Windows module's export table holds each of NAMES exactly as given (no @N decoration, no
# leading underscore). Registered as the host test <name> on the Windows targets only.
function(xh_add_exports_test name)
  cmake_parse_arguments(T "" "TARGET" "NAMES;LABELS" ${ARGN})
  if(NOT XH_WINDOWS)
    return()
  endif()
  # Joined by commas: a list's semicolons would split the argument on its way to the test.
  list(JOIN T_NAMES "," names)
  xh_add_host_test(${name}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${XH_OBJDUMP} -DFILE=$<TARGET_FILE:${T_TARGET}>
            "-DNAMES=${names}" -P ${PROJECT_SOURCE_DIR}/tests/exports/check_exports.cmake
    LABELS ${T_LABELS})
endfunction()

# A program's answers to --help (usage on standard output, 0) and to an unknown option (usage
# on standard error, 64). Run on Linux, where the program runs natively, and on win64 under Wine
# (not in the fuzz build, which builds only the fuzz targets). PROGRAM runs a file that is not a
# target (a script), through LAUNCHER if given; NAME is then the test's first word. Each
# REFUSED command line (words separated by blanks, <empty> an empty word) must be answered as
# an unknown option is (see tests/usage/check_usage.cmake).
#   xh_add_usage_test(NAME [PROGRAM file [LAUNCHER command]] [REFUSED line...] [ENVIRONMENT ...]
#                     [LABELS ...])
function(xh_add_usage_test name)
  cmake_parse_arguments(T "" "PROGRAM;LAUNCHER" "REFUSED;ENVIRONMENT;LABELS" ${ARGN})
  if(NOT XH_BUILD_TESTS OR NOT XH_TARGET MATCHES "^(linux|win64)$")
    return()
  endif()
  if(T_PROGRAM)
    set(program ${T_PROGRAM})
  else()
    set(program $<TARGET_FILE:${name}>)
  endif()
  set(launcher "${T_LAUNCHER}")
  if(XH_TARGET STREQUAL "win64" AND NOT T_PROGRAM)
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  xh_top_label(top)
  list(JOIN T_REFUSED "|" refused)
  add_test(NAME ${name}_usage
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} -DLAUNCHER=${launcher} "-DREFUSED=${refused}"
            -P ${PROJECT_SOURCE_DIR}/tests/usage/check_usage.cmake)
  set_tests_properties(${name}_usage PROPERTIES LABELS "${top};${T_LABELS}" TIMEOUT 300)
  if(T_ENVIRONMENT)
    set_tests_properties(${name}_usage PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(XH_TARGET STREQUAL "win64")
    set_tests_properties(${name}_usage PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# An offline render tool given one file as its input and its output: the file is replaced by
# its render, as a copy of it renders (the tool lets go of its input before the rename, which
# Windows refuses over a file held open). MAKE is the tool's command line that writes the
# input (its --out added). Run on Linux and on win64 under Wine.
#   xh_add_render_in_place_test(TOOL MAKE argument...)
function(xh_add_render_in_place_test name)
  cmake_parse_arguments(T "" "" "MAKE" ${ARGN})
  if(NOT XH_BUILD_TESTS OR NOT XH_TARGET MATCHES "^(linux|win64)$")
    return()
  endif()
  set(launcher "")
  if(XH_TARGET STREQUAL "win64")
    set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  xh_top_label(top)
  list(JOIN T_MAKE "|" make)
  add_test(NAME ${name}_in_place
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DLAUNCHER=${launcher} "-DMAKE=${make}"
            -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/${name}_in_place -P ${PROJECT_SOURCE_DIR}/tests/render/in_place.cmake)
  set_tests_properties(${name}_in_place PROPERTIES LABELS "${top}" TIMEOUT 300)
  if(XH_TARGET STREQUAL "win64")
    set_tests_properties(${name}_in_place PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
