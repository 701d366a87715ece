# The service's threads and queues, its USB link and the model service.
set(QUORVEL_SERVICE_SOURCES
  src/service/interval_thread.cpp
  src/service/out_thread.cpp
  src/service/cmd_send_thread.cpp
  src/service/receive_thread.cpp
  src/service/usb_bulk_link.cpp
  src/service/model_service.cpp)
add_library(quorvel_service STATIC ${QUORVEL_SERVICE_SOURCES})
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

# The same tests built with the service sources under one sanitizer.
function(quorvel_service_sanitized_tests suffix sanitizer)
  xh_add_gtest(quorvel_service_${suffix}_tests
    SOURCES ${QUORVEL_SERVICE_TEST_SOURCES} ${QUORVEL_SERVICE_SOURCES}
    LIBS xh::quorvel_protocol xh::nxsync xh::fakes)
  target_include_directories(quorvel_service_${suffix}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  xh_sanitize(quorvel_service_${suffix}_tests ${sanitizer})
  xh_fakes_beside(quorvel_service_${suffix}_tests)
endfunction()

if(XH_SANITIZE_ALL)
  # Under AddressSanitizer and UBSan: leaks, late calls into stopped threads and freed blocks.
  quorvel_service_sanitized_tests(asan address)
  # And under ThreadSanitizer: the four service threads, the library's callback threads and
  # the clients' threads.
  quorvel_service_sanitized_tests(tsan thread)
  # The bulk-library double is not instrumented: what it frees on its threads (the blocks
  # it hands over) is not checked, the service's own accesses are.
  set_tests_properties(quorvel_service_tsan_tests PROPERTIES ENVIRONMENT
    "TSAN_OPTIONS=ignore_noninstrumented_modules=1")
endif()
xh_add_fuzz_target(quorvel_receive_fuzz SOURCES fuzz/receive_fuzz.cpp LIBS xh::quorvel_service)
