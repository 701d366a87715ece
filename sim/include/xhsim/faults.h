// Faults that tests inject on the bus. A rule matches transfers of one endpoint (or control
// requests of one bRequest) and takes effect from its n-th match on.
#pragma once

#include <cstdint>

#include "xhsim/usb.h"

namespace xh::sim {

enum class FaultKind : uint8_t {
    Stall,           // the transfer ends with a STALL; a non-control endpoint is halted
    NeverComplete,   // the transfer stays pending until it is cancelled or the pipe aborted
    Babble,          // the transfer ends with babble detected
    PacketError,     // one isochronous packet fails with `status`
    NotResponding,   // the transfer (every packet of an isochronous one) fails: not responding
    DataOverrun,     // every packet of an isochronous OUT transfer fails with a data overrun
};

inline constexpr uint8_t kAnyEndpoint = 0xFF;
inline constexpr int kAnyRequest = -1;

struct FaultRule {
    FaultKind kind = FaultKind::Stall;
    uint8_t endpoint = 0;          // 0: default control pipe; kAnyEndpoint: any
    int request = kAnyRequest;     // control only: bRequest to match
    uint32_t onMatch = 1;          // the first matching transfer that is hit (1 = the next one)
    uint32_t times = 1;            // how many matching transfers are hit; 0 = every one after
    uint32_t packet = 0;           // PacketError: index of the failing packet
    UsbStatus status = UsbStatus::XactError;  // PacketError: the packet's status
};

}  // namespace xh::sim
