// What the bus engine asks of a device: the requests of the default control pipe and the
// packets of its other endpoints. The bus knows packets, not audio or MIDI.
#pragma once

#include <cstdint>
#include <optional>

#include "xhsim/usb.h"

namespace xh::sim {

struct ControlReply {
    UsbStatus status = UsbStatus::Success;
    uint32_t length = 0;   // bytes of the data stage actually transferred
};

// Every call comes from the bus engine with its lock held, on the thread that services the
// bus; an implementation never calls back into the bus.
class UsbFunction {
public:
    virtual ~UsbFunction() = default;

    virtual Speed speed() const = 0;
    // data holds setup.wLength bytes: the host's bytes for OUT, room for the answer for IN.
    virtual ControlReply control(const SetupPacket& setup, uint8_t* data) = 0;
    // The endpoint as the current configuration and alternate settings expose it.
    virtual std::optional<EndpointInfo> endpoint(uint8_t address) const = 0;
    // Start of a bus interval: a 125 us microframe at high speed, a 1 ms frame at full speed.
    virtual void startInterval(uint32_t frame, uint32_t microframe) = 0;
    // One isochronous packet; returns the bytes written (IN).
    virtual uint32_t isoIn(uint8_t endpoint, uint8_t* data, uint32_t room) = 0;
    virtual void isoOut(uint8_t endpoint, const uint8_t* data, uint32_t length) = 0;
    // One bulk or interrupt packet of at most maxPacketSize bytes; nullopt is a NAK.
    virtual std::optional<uint32_t> packetIn(uint8_t endpoint, uint8_t* data, uint32_t room) = 0;
    // Returns false to NAK the packet (it is offered again later).
    virtual bool packetOut(uint8_t endpoint, const uint8_t* data, uint32_t length) = 0;
    // Port reset: the device returns to its unconfigured default state.
    virtual void busReset() = 0;
};

}  // namespace xh::sim
