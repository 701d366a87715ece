// The state of a framework effect as a QPN3 processor keeps it, shared by the framework's
// processor and the preset-state component: the marker "0000", every parameter's normalised
// value as a 32-bit IEEE float, most significant byte first, then the effect's own chunk.
#pragma once

#include <bit>
#include <cstdint>

#include "dsp/zeffect.h"
#include "interfaces/ibstream.h"
#include "old/zparameterstoragebase.h"
#include "zqpn3stream.h"

namespace ZQpn3PresetState {

inline constexpr int32_t kMarkerSize = 4;
inline constexpr char kMarker[kMarkerSize] = {'0', '0', '0', '0'};
inline constexpr int32_t kValueSize = 4;

inline float FloatFromBigEndian(const uint8_t (&bytes)[kValueSize]) {
    const uint32_t bits = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return std::bit_cast<float>(bits);
}

inline void FloatToBigEndian(float value, uint8_t (&bytes)[kValueSize]) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < kValueSize; ++i) bytes[i] = uint8_t(bits >> (24 - 8 * i));
}

// Writes the marker, the storage's current values and the effect's chunk. A failing write of
// the marker or a value ends it with that write's result; the chunk's writes are the effect's.
inline Kestrafin::tresult Write(Kestrafin::IBStream* stream, ZEffect& effect, ZParameterStorageBase& storage) {
    char marker[kMarkerSize] = {kMarker[0], kMarker[1], kMarker[2], kMarker[3]};
    Kestrafin::tresult result = stream->write(marker, kMarkerSize, nullptr);
    if (result != Kestrafin::kResultOk) return result;
    const int32_t count = storage.GetNumParameters();
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[kValueSize];
        FloatToBigEndian(storage.GetNormalizedValue(i), bytes);
        result = stream->write(bytes, kValueSize, nullptr);
        if (result != Kestrafin::kResultOk) return result;
    }
    ZQpn3Stream chunk(stream);
    effect.SaveState(&chunk);
    return Kestrafin::kResultOk;
}

}  // namespace ZQpn3PresetState
