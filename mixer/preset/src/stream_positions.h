// Position arithmetic the preset streams share.
#pragma once

#include <limits>

#include "interfaces/ibstream.h"

namespace Kestrafin::Qpn {

// Adds two positions, saturating instead of overflowing.
inline int64 addPositions(int64 a, int64 b) {
    if (b > 0 && a > std::numeric_limits<int64>::max() - b) return std::numeric_limits<int64>::max();
    if (b < 0 && a < std::numeric_limits<int64>::min() - b) return std::numeric_limits<int64>::min();
    return a + b;
}

}  // namespace Kestrafin::Qpn
