// A memory stream over a big-endian morph-data block: every read returns its bytes in
// reverse order, so a multi-byte value read whole comes out right on a little-endian host.
// Reads take at most 256 bytes and never pass the end of the data. The block is the caller's.
#pragma once

#include <cstdint>

#include "misc/zstream.h"

class KLDStream : public ZMemoryStream {
public:
    static constexpr int32_t kMaxRead = 256;

    KLDStream(const void* data, int32_t size) : ZMemoryStream(const_cast<void*>(data), size, size) {}
    int32_t Read(void* buffer, int32_t count) override;
};
