// Intervals and waits of the service threads. The defaults are the product's; tests pass
// smaller ones so the same behaviour runs fast.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace xh::quorvel {

struct ServiceTiming {
    int32_t sendIntervalMs = 200;     // "Send": the command queue
    int32_t outIntervalMs = 20;       // "Out": the frame list
    int32_t receiveIntervalMs = 50;   // "Receive": the received-frame queue
    uint32_t dumpPauseMs = 100;       // the send thread rests after each bulk dump
    uint32_t immediatePollMs = 20;    // an immediate send polls the busy flag and the list ...
    uint32_t immediatePollCount = 250;  // ... this often each, before it sends
    uint32_t batchPollMs = 1;         // a closing batch post and SendNow poll the queue
};

inline constexpr ServiceTiming kServiceTiming{};

// Largest block handed to the port in one asynchronous send.
inline constexpr uint32_t kMaxBlockBytes = 65536;
// Largest frame the device sends (a whole-memory dump: 14-bit count + 9 frame bytes); an
// unfinished received frame that grows past it is dropped.
inline constexpr uint32_t kMaxReceivedFrame = 0x3FFF + 9;

// The service threads' pauses and polls.
inline void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace xh::quorvel
