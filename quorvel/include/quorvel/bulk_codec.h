// Bulk dumps of the device protocol, in two forms: the send form packs a chunk stream into a
// dump and hands it to the output side through the send SysexCodec; the receive form checks
// a dump from the device and loads it into the device memory.
#pragma once

#include <cstdint>
#include <mutex>

#include "quorvel/sysex_codec.h"

namespace xh::quorvel {

class BulkCodec {
public:
    // Send form: posts through sender's output side.
    explicit BulkCodec(SysexCodec& sender);
    // Receive form: loads into memory (not owned; may be null, then every dump is dropped).
    explicit BulkCodec(DeviceMemorySink* memory);

    BulkCodec(const BulkCodec&) = delete;
    BulkCodec& operator=(const BulkCodec&) = delete;

    // Send form, any thread. Command 2 makes a current-scene dump, command 7 a morph-table
    // dump, handed over queued. False for any other command, for no data, for more data
    // than one dump holds (kMaxBulkData), when memory runs out or the output side refused.
    bool BuildDump(uint32_t command, const void* data, uint32_t length);

    // Receive form. bytes: the frame after the manufacturer id, through its F7. A dump that
    // is malformed, has a count that does not match the frame, a bad checksum or a kind
    // other than the current scene and the whole memory is dropped; the memory is untouched.
    // True when the memory took the data.
    bool ParseDump(const uint8_t* bytes, uint32_t count);

private:
    std::mutex lock_;
    SysexCodec* sender_ = nullptr;
    DeviceMemorySink* memory_ = nullptr;
};

}  // namespace xh::quorvel
