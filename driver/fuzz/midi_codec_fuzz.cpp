// Bytes through the packetiser (the dry-run count must match what is emitted), incoming
// USB-MIDI packets through a receive ring and its unpacking at odd capacities, and the
// bytes as a configuration descriptor through the port parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "driver/midi/codec.h"
#include "driver/midi/port_layout.h"
#include "xh_fuzz.h"
#include "xhsim/descriptors.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    using xh::sim::DeviceConfig;
    std::vector<FuzzBytes> seeds = {
        {0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        {0xF0, 0x01, 0xF8, 0x02, 0x90, 0x3C, 0x40, 0xF1, 0x23, 0xF2, 0x01, 0x02, 0xF7},
        {0x22, 0xF1, 0x23, 0x00, 0x19, 0x90, 0x3C, 0x40, 0x07, 0x09, 0x01, 0xF7},
    };
    DeviceConfig merged = DeviceConfig::mergedMidi();
    for (const DeviceConfig& c : {DeviceConfig::defaults(), merged})
        seeds.push_back(xh::sim::buildDescriptors(c).configuration);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace xh::driver;
    // The low nibble of the first byte picks the cable, and that byte is still parsed as MIDI:
    // 0x22 gives cable 2.
    const uint8_t cable = size ? data[0] & 0xF : 0;
    MidiParserState state{};
    // Counting comes before the loop because the loop advances state, and both must start from the
    // same zeroed parser.
    const size_t counted = CountPackets(state, cable, data, size);
    size_t emitted = 0;
    for (size_t i = 0; i < size; ++i)
        PacketiseByte(state, cable, data[i], [&](const uint8_t* p) {
            if ((p[0] >> 4) != cable || BytesOfCin(p[0]) == 0) std::abort();
            ++emitted;
        });
    // A count above 3 would mean a write past collected, which holds three bytes.
    if (counted != emitted || state.count > 3) std::abort();

    auto ring = std::make_unique<ReceiveRing>();
    *ring = ReceiveRing{};
    for (size_t off = 0; off + 4 <= size; off += 4) {
        const uint32_t stored = StoredPacket(data + off);
        if (stored) PushReceivedPacket(*ring, stored);
    }
    uint8_t out[7];
    // Capacity runs from 1 to 7 and back to 1, never 0 and never beyond out, so a three-byte
    // packet met at capacity 1 is split 1 + 2. The loop ends once a read gives no bytes.
    for (uint32_t capacity = 1; ReadPortData(*ring, capacity, out) != 0; capacity = capacity % 7 + 1) {
    }

    MidiPortLayout layout;
    ParseMidiPorts(data, size, 0x2F3A, 0x2F3A, size & 1, &layout);
    // The counts are checked whatever the parse returned, since kinds has 16 entries per side and
    // a larger count would index past it.
    for (const MidiSetLayout& s : layout.sets)
        if (s.in.count > kMidiCables || s.out.count > kMidiCables) std::abort();
    return 0;
}
