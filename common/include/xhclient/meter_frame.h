// The device's meter frame: which of its values carries which meter. The device sends one
// frame per meter interval while its meters are on; the service hands it to the meter
// observers as it came. Each value is a 13-bit meter reading (full scale 8191); a peak value
// of kMeterOverMark marks an over.
//
//   values 0..15   (level, peak) of meter pairs 0..7: inputs 1-4, workstation return left and
//                  right, master left and right
//   values 16..31  the channel strip: gain reduction of channels 0..3 at 16 + 2 x channel,
//                  level of channel c at 24 + 2 x c (a stereo strip's pair at its even channel)
//   values 32..39  the amps: input left and right, output left and right
#pragma once

#include <cstdint>

namespace xh::client {

inline constexpr int32_t kMeterFullScale = 8191;
inline constexpr uint32_t kMeterOverMark = 32768;
inline constexpr uint32_t kMeterFrameValues = 40;

inline constexpr uint32_t kMeterPairs = 8;
constexpr uint32_t MeterLevelValue(uint32_t pair) {
    return 2 * pair;
}
constexpr uint32_t MeterPeakValue(uint32_t pair) {
    return 2 * pair + 1;
}

// Channels 0..3 have strip meters.
inline constexpr uint32_t kStripMeterChannels = 4;
constexpr uint32_t StripGainReductionValue(uint32_t channel) {
    return 16 + 2 * channel;
}
constexpr uint32_t StripLevelValue(uint32_t channel) {
    return 24 + 2 * channel;
}

// Meters 0..3: input left, input right, output left, output right.
inline constexpr uint32_t kAmpFrameMeters = 4;
constexpr uint32_t AmpMeterValue(uint32_t meter) {
    return 32 + 2 * meter;
}

static_assert(MeterPeakValue(kMeterPairs - 1) < StripGainReductionValue(0));
static_assert(StripLevelValue(kStripMeterChannels - 1) < AmpMeterValue(0));
static_assert(AmpMeterValue(kAmpFrameMeters - 1) < kMeterFrameValues);

}  // namespace xh::client
