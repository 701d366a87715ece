// Per-engine noise against denormal values. Each engine owns one generator (the C library's
// rand() differs between platforms and takes a lock), draws once per sample and adds the
// value to its recursive states after each stage.
#pragma once

#include <cstdint>

namespace ampsim {

class NoiseSource {
public:
    static constexpr int32_t kMax = 32767;
    static constexpr double kScale = 2.2250738585072014e-297;

    explicit NoiseSource(uint32_t seed = 1) : mState(seed) {}

    // 0..32767, the same sequence on every platform.
    int32_t Rand() {
        mState = mState * 214013u + 2531011u;
        return static_cast<int32_t>((mState >> 16) & 0x7fff);
    }

    // A tiny value that is never 0: (r - 16384), or 1 when r is 16384, times kScale.
    double Next() {
        const int32_t r = Rand() - 16384;
        return (r == 0 ? 1 : r) * kScale;
    }

private:
    uint32_t mState;
};

}  // namespace ampsim
