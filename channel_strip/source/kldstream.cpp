/*
 * Reads into a local buffer, then copies out back to front: bytes 12 34 become 34 12.
 */
#include "kldstream.h"

#include <algorithm>

int32_t KLDStream::Read(void* buffer, int32_t count) {
    if (!buffer || count <= 0) return 0;
    uint8_t bytes[kMaxRead];
    const int32_t got = ZMemoryStream::Read(bytes, std::min(count, kMaxRead));
    auto* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < got; ++i) out[i] = bytes[got - 1 - i];
    return got;
}
