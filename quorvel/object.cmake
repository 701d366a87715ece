# The device memory object and its in-process server Quorvel_XH-LN4.
add_library(quorvel_object STATIC src/quorvel_object.cpp)
target_link_libraries(quorvel_object PUBLIC xh::quorvel_service xh::quorvel_model)
add_library(xh::quorvel_object ALIAS quorvel_object)

add_library(Quorvel_XH-LN4 SHARED server/quorvel_server.cpp)
target_link_libraries(Quorvel_XH-LN4 PRIVATE xh::quorvel_object)
set_target_properties(Quorvel_XH-LN4 PROPERTIES PREFIX "")
xh_def_file(Quorvel_XH-LN4 ${CMAKE_CURRENT_SOURCE_DIR}/server/Quorvel_XH-LN4.def)
xh_link_static(Quorvel_XH-LN4)

xh_add_gtest(quorvel_object_tests WIN64
  SOURCES tests/object_tests.cpp tests/server_tests.cpp
    ${PROJECT_SOURCE_DIR}/hosts/fakes/tests/fake_test_support.cpp
  LIBS xh::quorvel_object xh::fakes)
if(TARGET quorvel_object_tests)
  target_include_directories(quorvel_object_tests PRIVATE tests/service)
  target_compile_definitions(quorvel_object_tests PRIVATE
    XH_QUORVEL_SERVER_FILE=u"$<TARGET_FILE_NAME:Quorvel_XH-LN4>")
  add_dependencies(quorvel_object_tests Quorvel_XH-LN4)
  add_custom_command(TARGET quorvel_object_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Quorvel_XH-LN4>
            $<TARGET_FILE_DIR:quorvel_object_tests>)
  xh_fakes_beside(quorvel_object_tests)
endif()

xh_add_exports_test(Quorvel_XH-LN4_exports TARGET Quorvel_XH-LN4
  NAMES DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer)

# The object on the bulk-transfer library, the driver and the simulated device.
if(XH_TARGET STREQUAL "linux" AND TARGET xhsim_kernel)
  xh_add_gtest(quorvel_stack_tests
    SOURCES tests/stack_tests.cpp
    LIBS xh::quorvel_object xh::bulklib_core xh::driver xh::sim_kernel xh::sim_params xh::fakes_headers)
  if(TARGET quorvel_stack_tests)
    target_include_directories(quorvel_stack_tests PRIVATE tests/service)
    # Real time: the simulated device's bulk input fills a client's receive ring in about
    # 4 ms, and the simulated kernel shares the cores with whatever else runs. Alone, it
    # brings its own load.
    set_tests_properties(quorvel_stack_tests PROPERTIES RUN_SERIAL TRUE)
  endif()
endif()

# The object tests with the object under AddressSanitizer and UBSan: observer references,
# released services and freed texts.
if(XH_SANITIZE_ALL)
  xh_add_gtest(quorvel_object_asan_tests
    SOURCES tests/object_tests.cpp src/quorvel_object.cpp
      ${PROJECT_SOURCE_DIR}/hosts/fakes/tests/fake_test_support.cpp
    LIBS xh::quorvel_service xh::quorvel_model xh::fakes)
  target_include_directories(quorvel_object_asan_tests PRIVATE tests/service)
  xh_sanitize(quorvel_object_asan_tests address)
  xh_fakes_beside(quorvel_object_asan_tests)
endif()
