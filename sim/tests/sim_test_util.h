// Small helpers shared by the simulated-device tests.
#pragma once

#include <cstdint>
#include <vector>

#include "xhsim/xhln4_device.h"

namespace xh::sim::test {

// Takes length before index, unlike the setup packet, so that index can default to 0. 0xC0 marks a
// vendor request to the device that returns data.
inline SetupPacket vendorIn(uint8_t request, uint16_t value, uint16_t length, uint16_t index = 0) {
    return {0xC0, request, value, index, length};
}
inline SetupPacket vendorOut(uint8_t request, uint16_t value) { return {0x40, request, value, 0, 0}; }

// Needs four readable bytes at p; the casts keep the shift by 24 out of signed int.
inline uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// An isochronous transfer with its own buffer; packets of `slot` bytes each.
struct IsoRequest {
    Transfer t;
    std::vector<uint8_t> buffer;

    IsoRequest(uint8_t endpoint, uint32_t packets, uint32_t slot, bool asap, uint32_t startFrame = 0) {
        // Sized before its address is taken, as a later resize could move it. With 3 packets of
        // 100 bytes, the offsets are 0, 100 and 200.
        buffer.assign(size_t(packets) * slot, 0);
        t.endpoint = endpoint;
        t.type = EndpointType::Isochronous;
        t.buffer = buffer.data();
        t.length = static_cast<uint32_t>(buffer.size());
        t.asap = asap;
        t.startFrame = startFrame;
        t.packets.resize(packets);
        for (uint32_t k = 0; k < packets; ++k) {
            t.packets[k].offset = k * slot;
            t.packets[k].length = isInEndpoint(endpoint) ? 0 : slot;
        }
    }
};

// The data is the payload for an OUT endpoint and sets the room for an IN one.
struct BulkRequest {
    Transfer t;
    std::vector<uint8_t> buffer;

    BulkRequest(uint8_t endpoint, std::vector<uint8_t> data, EndpointType type = EndpointType::Bulk)
        : buffer(std::move(data)) {
        t.endpoint = endpoint;
        t.type = type;
        t.buffer = buffer.data();
        t.length = static_cast<uint32_t>(buffer.size());
    }
};

}  // namespace xh::sim::test
