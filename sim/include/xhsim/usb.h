// The bus vocabulary of the simulated device: setup packets, transfer records, statuses.
// It knows nothing of the kernel layer; the adapter maps URBs onto these records.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace xh::sim {

enum class Speed : uint8_t { Full, High };

enum class EndpointType : uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

// Completion status of a transfer or of one isochronous packet. The values are the USB
// stack's USBD status codes, so an adapter passes them through unchanged.
enum class UsbStatus : uint32_t {
    Success = 0x00000000,
    Pending = 0x40000000,
    Stall = 0xC0000004,
    DevNotResponding = 0xC0000005,
    DataOverrun = 0xC0000008,
    XactError = 0xC0000011,
    Babble = 0xC0000012,
    EndpointHalted = 0xC0000030,
    InvalidParameter = 0x80000300,
    Canceled = 0xC0010000,
    IsoTdError = 0xC0030000,
    IsoNotAccessedLate = 0xC0050000,
    BadStartFrame = 0xC0000A00,
    IsochRequestFailed = 0xC0000B00,
    DeviceGone = 0xC0007000,
};

// Codes with the top bit set are failures (0x8... and 0xC...).
inline bool isError(UsbStatus s) { return (static_cast<uint32_t>(s) & 0x80000000u) != 0; }

// Bit 7 of an endpoint address: device to host.
inline constexpr uint8_t kDirIn = 0x80;
inline bool isInEndpoint(uint8_t address) { return (address & kDirIn) != 0; }

struct SetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;

    bool in() const { return (bmRequestType & 0x80) != 0; }
    uint8_t type() const { return (bmRequestType >> 5) & 3; }       // 0 standard, 1 class, 2 vendor
    uint8_t recipient() const { return bmRequestType & 0x1F; }      // 0 device, 1 interface, 2 endpoint
};

inline constexpr uint8_t kTypeStandard = 0;
inline constexpr uint8_t kTypeClass = 1;
inline constexpr uint8_t kTypeVendor = 2;
inline constexpr uint8_t kRecipientDevice = 0;
inline constexpr uint8_t kRecipientInterface = 1;
inline constexpr uint8_t kRecipientEndpoint = 2;

struct IsoPacket {
    uint32_t offset = 0;   // into the transfer buffer
    uint32_t length = 0;   // IN: bytes received; OUT: bytes to send (set by the caller)
    UsbStatus status = UsbStatus::Pending;
};

// An endpoint as the device currently exposes it (active alternate settings only).
struct EndpointInfo {
    uint8_t address = 0;
    EndpointType type = EndpointType::Bulk;
    uint16_t maxPacketSize = 0;
    uint8_t interval = 1;      // bInterval as in the descriptor
    uint8_t interfaceNumber = 0;
};

struct Transfer;
using CompletionFn = std::function<void(Transfer&)>;

// One request on the bus, the counterpart of a URB. The caller owns it and keeps it (and its
// buffer) alive until the completion has run. Endpoint 0 is the default control pipe.
struct Transfer {
    uint8_t endpoint = 0;
    EndpointType type = EndpointType::Control;
    SetupPacket setup;                 // control transfers only
    uint8_t* buffer = nullptr;
    uint32_t length = 0;               // requested bytes (control: data stage)
    bool shortOk = true;               // IN: a short packet ends the transfer without error
    // Isochronous: start at the pipe's next frame (asap) or at startFrame (1 ms frames).
    bool asap = false;
    uint32_t startFrame = 0;
    std::vector<IsoPacket> packets;

    // Results.
    uint32_t actual = 0;
    UsbStatus status = UsbStatus::Pending;
    uint32_t completedFrame = 0;       // frame number current when the completion ran
    uint32_t errorCount = 0;           // isochronous packets that failed

    CompletionFn onComplete;

    // Bus bookkeeping.
    uint64_t id = 0;
};

}  // namespace xh::sim
