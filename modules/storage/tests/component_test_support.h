// Pieces of the preset-state component's tests and fuzz target, shared by the module and
// linked builds: a memory stream whose writes can fail, a test effect with a four-byte chunk
// and states built byte by byte.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/zquietwrapper.h"
#include "dsp/zeffect.h"
#include "misc/zstream.h"
#include "qpn3host/memorystream.h"

namespace component_test {

inline constexpr char kChunk[4] = {'A', 'M', 'P', '1'};

// Writes fail once failWritesAfter writes went through; the read numbered failRead (from 0)
// fails and takes nothing.
class TestStream : public qpn3host::MemoryStream {
public:
    using MemoryStream::MemoryStream;
    Kestrafin::tresult XH_COMCALL write(void* buffer, Kestrafin::int32 n, Kestrafin::int32* put) override {
        if (writes++ >= failWritesAfter) return Kestrafin::kResultFalse;
        return MemoryStream::write(buffer, n, put);
    }
    Kestrafin::tresult XH_COMCALL read(void* buffer, Kestrafin::int32 n, Kestrafin::int32* got) override {
        if (reads++ == failRead) return Kestrafin::kResultFalse;
        return MemoryStream::read(buffer, n, got);
    }
    int failWritesAfter = 1 << 30;
    int writes = 0;
    int failRead = -1;
    int reads = 0;
};

using NoWrapper = ZQuietWrapper;

// Writes kChunk; records how often its reader ran and what it found.
class TestEffect : public ZEffect {
public:
    explicit TestEffect(ZEffectWrapper* wrapper) : ZEffect(wrapper) {}
    void SaveState(ZStream* stream) override { stream->Write(kChunk, 4); }
    void LoadState(ZStream* stream) override {
        ++loads;
        char b[8] = {};
        loaded.assign(b, size_t(std::max(stream->Read(b, 8), 0)));
    }
    int loads = 0;
    std::string loaded;
};

inline std::vector<uint8_t> BigEndian(float v) {
    const auto bits = std::bit_cast<uint32_t>(v);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

// The marker given, then the values, then the chunk.
inline std::vector<uint8_t> State(const char* marker, const std::vector<float>& values, std::string chunk = "") {
    std::vector<uint8_t> bytes(marker, marker + 4);
    for (float v : values) {
        const auto b = BigEndian(v);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

}  // namespace component_test
