// Little-endian integers appended to a byte image, as files and USB replies lay them out.
#pragma once

#include <cstdint>
#include <vector>

namespace xh {

inline void PutLe16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

inline void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    PutLe16(v, x & 0xFFFF);
    PutLe16(v, x >> 16);
}

}  // namespace xh
