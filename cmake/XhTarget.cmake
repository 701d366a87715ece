# Target flavour: XH_TARGET is linux, win64 or win32 (set by the presets).
if(NOT XH_TARGET)
  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(XH_TARGET win64)
    else()
      set(XH_TARGET win32)
    endif()
  else()
    set(XH_TARGET linux)
  endif()
endif()
set(XH_TARGET ${XH_TARGET} CACHE STRING "linux, win64 or win32" FORCE)

set(XH_WINDOWS OFF)
if(XH_TARGET STREQUAL "win64" OR XH_TARGET STREQUAL "win32")
  set(XH_WINDOWS ON)
endif()

add_compile_options(-Wall -Wextra -ffp-contract=off)
if(XH_TARGET STREQUAL "win32")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(XH_WINDOWS)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static-libgcc -static-libstdc++)
endif()

# Every target compiles its sources in batches (unity build): most of a source's compile time
# goes to reading the headers it shares with its neighbours. File-local names are therefore
# unique within a folder. GCC takes the batched sources for headers and warns of types in their
# anonymous namespaces; each source is still its own main file.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
add_compile_options(
  "$<$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>")

# The build's tools and tests run Python often; a version manager's shim (pyenv) costs about a
# second per start, so the interpreter it stands for is asked once for its own path.
if(NOT Python3_EXECUTABLE)
  find_program(XH_PYTHON3_LAUNCHER NAMES python3)
  if(XH_PYTHON3_LAUNCHER)
    execute_process(COMMAND ${XH_PYTHON3_LAUNCHER} -c "import sys; print(sys.executable)"
                    OUTPUT_VARIABLE xh_python3 OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND EXISTS "${xh_python3}")
      set(Python3_EXECUTABLE ${xh_python3} CACHE FILEPATH "Python interpreter")
    endif()
  endif()
endif()

# Qt parts are Linux-only here (no Windows Qt on this machine).
set(XH_HAVE_QT OFF)
if(XH_TARGET STREQUAL "linux" AND NOT XH_FUZZ)
  find_package(Qt6 QUIET COMPONENTS Core Gui Widgets Xml Network Test)
  if(Qt6_FOUND)
    set(XH_HAVE_QT ON)
  endif()
endif()

# A Windows binary that starts on a bare system: the C, C++ and thread runtimes linked in, no
# MinGW DLL beside it. Nothing on Linux.
function(xh_link_static target)
  if(XH_WINDOWS)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# Shared library whose exports are listed in a .def file; on 32-bit Windows this gives
# undecorated names for __stdcall exports.
function(xh_def_file target def)
  if(XH_WINDOWS)
    target_sources(${target} PRIVATE ${def})
    if(XH_TARGET STREQUAL "win32")
      target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
    endif()
  endif()
endfunction()

# Adds each listed subfolder that has a CMakeLists.txt, so parts can land independently.
# On win32, which is built and linked but never run, the simulated device, the stand-in hosts
# and the benchmarks are built only where a shipped binary needs them.
set(XH_WIN32_TOOL_DIRS sim hosts bench)

function(xh_add_existing_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      if(XH_TARGET STREQUAL "win32" AND CMAKE_CURRENT_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR
         AND dir IN_LIST XH_WIN32_TOOL_DIRS)
        set(XH_TOOL_DIR ON)
        add_subdirectory(${dir} EXCLUDE_FROM_ALL)
        unset(XH_TOOL_DIR)
      else()
        add_subdirectory(${dir})
      endif()
    endif()
  endforeach()
endfunction()

# Programs and modules the README's main job and examples start; `main_job` builds just these.
function(xh_main_job_needs)
  set_property(GLOBAL APPEND PROPERTY XH_MAIN_JOB_TARGETS ${ARGN})
endfunction()

# On win32, which is built and linked but never run, a static or object library is built only
# for a binary that links it: code no 32-bit binary carries is compiled for the other targets.
function(xh_win32_build_linked_only dir)
  if(NOT XH_TARGET STREQUAL "win32")
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    xh_win32_build_linked_only(${sub})
  endforeach()
endfunction()

# ccache caches sources compiled against a precompiled header only with these.
function(xh_ccache_precompiled_headers target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# The Qt headers the widgets' sources share are compiled once into a precompiled header that
# every library and program with moc (AUTOMOC) reuses; Qt test programs get them together with
# the test framework's (see XhTesting.cmake). A target whose flags differ falls back to the
# headers with a warning (-Winvalid-pch).
set(XH_QT_PCH_HEADERS
  <QApplication> <QColor> <QImage> <QMouseEvent> <QObject> <QPainter> <QPixmap> <QPointer>
  <QString> <QTimer> <QWidget>)
function(xh_qt_precompiled_headers dir)
  if(NOT XH_HAVE_QT)
    return()
  endif()
  if(NOT TARGET xh_qt_pch)
    add_library(xh_qt_pch STATIC EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/xh_qt_pch.cpp)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/xh_qt_pch.cpp CONTENT "// Donor of the Qt libraries' precompiled header.\n")
    target_link_libraries(xh_qt_pch PRIVATE Qt6::Widgets)
    target_precompile_headers(xh_qt_pch PRIVATE ${XH_QT_PCH_HEADERS})
    xh_ccache_precompiled_headers(xh_qt_pch)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(automoc ${t} AUTOMOC)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(automoc AND NOT reuse AND type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_precompile_headers(${t} REUSE_FROM xh_qt_pch)
      xh_ccache_precompiled_headers(${t})
    elseif(automoc AND reuse STREQUAL "xh_test_pch_plain")
      target_precompile_headers(${t} REUSE_FROM xh_test_pch_qt)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    xh_qt_precompiled_headers(${sub})
  endforeach()
endfunction()
