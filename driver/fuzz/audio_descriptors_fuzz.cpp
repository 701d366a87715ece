// Arbitrary configuration bytes through the audio control parse and the streaming walk.
#include <cstddef>
#include <cstdint>

#include "driver/config/audio_descriptors.h"
#include "xh_fuzz.h"
#include "xhsim/descriptors.h"

// The simulated device's configurations, one per variant.
std::vector<FuzzBytes> XhFuzzSeeds() {
    using xh::sim::DeviceConfig;
    std::vector<FuzzBytes> seeds;
    for (const DeviceConfig& c : {DeviceConfig::defaults(), DeviceConfig::uac1FullSpeed(), DeviceConfig::bulkAudio(),
                                  DeviceConfig::mergedMidi()})
        seeds.push_back(xh::sim::buildDescriptors(c).configuration);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xh::driver::AudioControlInfo ac;
    xh::driver::ParseAudioControl(data, size, &ac);
    xh::driver::WalkInput in{};
    in.rateMask = 0xFFFFFFFF;
    in.packetsPerSecond = 8000;
    in.transactionsPerInterval = 1;
    // The walk settings come from the input length alone, so every byte stays descriptor data: an
    // empty input asks for rate 0, a 9-byte one for 44100 with bulkSizingByRate set.
    in.requestedRate = size ? 44100 : 0;
    in.bulkSizingByRate = size & 1;
    xh::driver::WalkResult w;
    xh::driver::WalkStreamingInterfaces(data, size, in, &w);
    uint32_t largest[3];
    xh::driver::LargestStreamingPackets(data, size, largest);
    // Malformed descriptors are ordinary inputs here, so whatever the three calls answer, the run
    // ends with 0 and the fuzzer may keep the input.
    return 0;
}
