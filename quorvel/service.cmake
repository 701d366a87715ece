# The service's threads and queues, its USB link and the model service.
add_library(quorvel_service STATIC
  src/service/interval_thread.cpp
  src/service/out_thread.cpp
  src/service/cmd_send_thread.cpp
  src/service/receive_thread.cpp
  src/service/usb_bulk_link.cpp
  src/service/model_service.cpp)
target_include_directories(quorvel_service PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(quorvel_service PUBLIC xh::quorvel_protocol xh::nxsync xh::fakes_headers)
if(NOT XH_WINDOWS)
  find_package(Threads REQUIRED)
  target_link_libraries(quorvel_service PUBLIC Threads::Threads)
endif()
add_library(xh::quorvel_service ALIAS quorvel_service)
