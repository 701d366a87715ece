// Input packet slots as the device leaves them: header framing and fill markers of any content.
#include "driver/stream/packet_sizing.h"
#include "xh_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t recorded = in.U32();
    const bool markerMode = in.Byte() & 1;
    uint32_t last = in.U32();
    const uint32_t frameBytes = in.Byte();
    const FuzzBytes slot = in.Rest();
    const uint32_t slotBytes = static_cast<uint32_t>(slot.size());
    const uint32_t length = xh::driver::HeaderPacketLength(slot.data(), slotBytes, recorded, markerMode, &last);
    if (length && length + 12 > slotBytes) __builtin_trap();
    const uint32_t filled = xh::driver::FilledLength(slot.data(), slotBytes, frameBytes);
    if (filled > slotBytes || (frameBytes && filled % frameBytes)) __builtin_trap();
    return 0;
}

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {
        // recorded 4, plain mode, last 0, 8-byte frames; sequence 1, length 4, data, sequence 1
        {4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 1, 0, 0, 0, 4, 0, 0, 0, 9, 9, 9, 9, 1, 0, 0, 0},
        // marker mode, length field past the slot
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0},
        // a fill marker after one 4-byte frame
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4, 0x14, 0x66, 0xDD, 0x1F},
    };
}
