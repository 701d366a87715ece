# The service's threads and queues, its USB link and the model service.
add_library(quorvel_service STATIC
  src/service/interval_thread.cpp
  src/service/out_thread.cpp
  src/service/cmd_send_thread.cpp
  src/service/receive_thread.cpp
  src/service/usb_bulk_link.cpp
  src/service/model_service.cpp)
target_include_directories(quorvel_service PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(quorvel_service PUBLIC xh::quorvel_protocol xh::nxsync xh::client_headers)
if(NOT XH_WINDOWS)
  find_package(Threads REQUIRED)
  target_link_libraries(quorvel_service PUBLIC Threads::Threads)
endif()
add_library(xh::quorvel_service ALIAS quorvel_service)

set(QUORVEL_SERVICE_TEST_SOURCES
  tests/service/send_queue_tests.cpp
  tests/service/receive_tests.cpp
  tests/service/model_service_tests.cpp
  ${PROJECT_SOURCE_DIR}/hosts/fakes/tests/fake_test_support.cpp)
xh_add_gtest(quorvel_service_tests WIN64
  SOURCES ${QUORVEL_SERVICE_TEST_SOURCES}
  LIBS xh::quorvel_service xh::fakes)
if(TARGET quorvel_service_tests)
  xh_fakes_beside(quorvel_service_tests)
endif()

# The same tests with the service sources under AddressSanitizer and UBSan: leaks, late
# calls into stopped threads and freed blocks.
if(XH_SANITIZE_ALL)
  xh_add_gtest(quorvel_service_asan_tests
    SOURCES ${QUORVEL_SERVICE_TEST_SOURCES}
      src/service/interval_thread.cpp
      src/service/out_thread.cpp
      src/service/cmd_send_thread.cpp
      src/service/receive_thread.cpp
      src/service/usb_bulk_link.cpp
      src/service/model_service.cpp
    LIBS xh::quorvel_protocol xh::nxsync xh::fakes)
  target_include_directories(quorvel_service_asan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  xh_sanitize(quorvel_service_asan_tests address)
  xh_fakes_beside(quorvel_service_asan_tests)

  # And under ThreadSanitizer: the four service threads, the library's callback threads and
  # the clients' threads.
  xh_add_gtest(quorvel_service_tsan_tests
    SOURCES ${QUORVEL_SERVICE_TEST_SOURCES}
      src/service/interval_thread.cpp
      src/service/out_thread.cpp
      src/service/cmd_send_thread.cpp
      src/service/receive_thread.cpp
      src/service/usb_bulk_link.cpp
      src/service/model_service.cpp
    LIBS xh::quorvel_protocol xh::nxsync xh::fakes)
  target_include_directories(quorvel_service_tsan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  xh_sanitize(quorvel_service_tsan_tests thread)
  xh_fakes_beside(quorvel_service_tsan_tests)
  # The bulk-library double is not instrumented: what it frees on its threads (the blocks
  # it hands over) is not checked, the service's own accesses are.
  set_tests_properties(quorvel_service_tsan_tests PROPERTIES ENVIRONMENT
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1")
endif()
xh_add_fuzz_target(quorvel_receive_fuzz SOURCES fuzz/receive_fuzz.cpp LIBS xh::quorvel_service)
