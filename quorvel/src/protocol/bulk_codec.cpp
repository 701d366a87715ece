/*
 * Wraps scene and morphing table data into bulk dump messages for sending, and checks and unpacks
 * received ones. An object is built either with a sender or with a memory sink, and the method for
 * the other direction returns false. ParseDump tests framing, length, checksum and kind before it
 * hands data to the sink.
 */
#include "quorvel/bulk_codec.h"

#include <new>
#include <vector>

namespace xh::quorvel {
namespace {

// Offsets in the bytes after the manufacturer id.
constexpr uint32_t kCountAt = 2;
constexpr uint32_t kModelAt = 4;
constexpr uint32_t kCoveredAt = 5;  // 01 01, kind, packed data: the checksummed bytes
constexpr uint32_t kKindAt = 7;
constexpr uint32_t kDataAt = 12;
// The smallest valid count: 01 01, kind and one packed group.
constexpr uint32_t kMinCount = kBulkCountOverhead + 8;

}  // namespace

BulkCodec::BulkCodec(SysexCodec& sender) : sender_(&sender) {}

BulkCodec::BulkCodec(DeviceMemorySink* memory) : memory_(memory) {}

bool BulkCodec::BuildDump(uint32_t command, const void* data, uint32_t length) {
    uint32_t kind;
    if (command == kCmdDumpScene)
        kind = kBulkCurrentScene;
    else if (command == kCmdDumpMorphTable)
        kind = kBulkMorphingTable;
    else
        return false;
    // Held through Post, so the sender must not call back into this object.
    std::lock_guard<std::mutex> hold(lock_);
    if (sender_ == nullptr) return false;
    try {
        const auto frame = EncodeBulkDump(kind, static_cast<const uint8_t*>(data), length);
        return frame && sender_->Post(frame->data(), uint32_t(frame->size()), OutMode::Queued);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool BulkCodec::ParseDump(const uint8_t* bytes, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    // The length test must come before bytes[count - 1] is read.
    if (memory_ == nullptr || bytes == nullptr || count < kDataAt ||
        bytes[count - 1] != kSysexEnd)
        return false;
    for (uint32_t i = 0; i + 1 < count; ++i)
        if (bytes[i] >= 0x80) return false;
    if ((bytes[0] >> 4) != kKindBulkDump || bytes[1] != kSysexGroup ||
        bytes[kModelAt] != kSysexModel)
        return false;

    // The count covers 01 01, the kind and whole packed groups, and must match the frame:
    // after it come only the checksum and F7.
    const uint32_t c = (uint32_t(bytes[kCountAt]) << 7) | bytes[kCountAt + 1];
    // The minimum is tested first, so the subtraction cannot wrap.
    if (c < kMinCount || (c - kBulkCountOverhead) % 8 != 0 || count != kCoveredAt + c + 2)
        return false;
    if (bytes[kCoveredAt] != 0x01 || bytes[kCoveredAt + 1] != 0x01) return false;
    if (bytes[kCoveredAt + c] != BulkChecksum(bytes + kCoveredAt, c)) return false;

    const uint32_t kind = Decode32(bytes + kKindAt);
    if (kind != kBulkCurrentScene && kind != kBulkWholeMemory) return false;
    try {
        const uint32_t packed = c - kBulkCountOverhead;
        // Each packed group of 8 bytes gives 7 data bytes.
        std::vector<uint8_t> data(packed / 8 * 7);
        Unpack(bytes + kDataAt, packed, data.data());
        const uint32_t n = uint32_t(data.size());
        return kind == kBulkCurrentScene ? memory_->ApplyScene(data.data(), n)
                                         : memory_->ApplyAll(data.data(), n);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace xh::quorvel
