// The PNG row predictors, shared by the art generator's encoder and the decoder.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace xh::art {

// Prediction of a byte from its left (a), upper (b) and upper-left (c) neighbours under
// filter type 0 (none), 1 (sub), 2 (up), 3 (average) or 4 (Paeth).
inline uint8_t pngPredict(int type, int a, int b, int c) {
  switch (type) {
    case 1: return static_cast<uint8_t>(a);
    case 2: return static_cast<uint8_t>(b);
    case 3: return static_cast<uint8_t>((a + b) / 2);
    case 4: {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
      return static_cast<uint8_t>(pb <= pc ? b : c);
    }
    default: return 0;
  }
}

}  // namespace xh::art
