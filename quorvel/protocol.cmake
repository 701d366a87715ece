# Device parameter protocol: system-exclusive frame codecs.
set(QUORVEL_PROTOCOL_SOURCES
  src/protocol/sysex_wire.cpp
  src/protocol/sysex_codec.cpp
  src/protocol/bulk_codec.cpp)
add_library(quorvel_protocol STATIC ${QUORVEL_PROTOCOL_SOURCES})
target_include_directories(quorvel_protocol PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(quorvel_protocol PUBLIC xh::quorvel_model xh::common xh::plat)
add_library(xh::quorvel_protocol ALIAS quorvel_protocol)

xh_add_gtest(quorvel_protocol_tests WIN64
  SOURCES tests/protocol_tests.cpp
  LIBS xh::quorvel_protocol)

# The model and protocol tests under AddressSanitizer and UBSan, with both libraries
# instrumented.
if(XH_SANITIZE_ALL)
  xh_add_gtest(quorvel_asan_tests
    SOURCES ${QUORVEL_MODEL_TEST_SOURCES} tests/protocol_tests.cpp
      ${QUORVEL_MODEL_SOURCES} ${QUORVEL_PROTOCOL_SOURCES}
    LIBS xh::common xh::plat)
  target_include_directories(quorvel_asan_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  xh_sanitize(quorvel_asan_tests address)
endif()

xh_add_fuzz_target(quorvel_sysex_fuzz SOURCES fuzz/sysex_fuzz.cpp LIBS xh::quorvel_protocol)
xh_add_fuzz_target(quorvel_command_fuzz SOURCES fuzz/command_fuzz.cpp LIBS xh::quorvel_protocol)
