/*
 * Builds outgoing command frames and passes incoming ones to the memory, meter, status and bulk
 * receivers. Build encodes a frame and sends it through Post, which BulkCodec also uses. Dispatch
 * checks the envelope, then routes by message kind and class to one handler, which checks its own
 * header bytes and length. A frame that is not understood, or that the memory or bulk receiver
 * refuses, returns false and is counted in dropped_.
 */
#include "quorvel/sysex_codec.h"

#include <new>
#include <string>
#include <vector>

#include "quorvel/bulk_codec.h"
#include "xhplat/text.h"

namespace xh::quorvel {
namespace {

constexpr uint8_t kParamPlain = 0x01;    // element, channel, value
constexpr uint8_t kParamIndexed = 0x02;  // element, channel, index, value
constexpr uint8_t kParamForced = 0x03;   // as plain, written with the force flag
constexpr uint32_t kForceFlag = 4;

constexpr uint32_t kVersionEntrySkip = 8;
constexpr uint32_t kVersionTextBytes = 8;

// Other commands are sent as Queued whatever mode the caller asks for.
bool PassesCallerMode(uint32_t command) {
    return command == kCmdParamChange || command == kCmdMeterOn || command == kCmdMeterOff ||
           command == kCmdClientValue;
}

// Version texts are widened like value texts: code page 1252, with the infinity spellings.
std::u16string WidenVersionText(const uint8_t* bytes) {
    std::string text;
    // A text of eight characters may come without a closing zero, so the loop stops at either
    // limit.
    for (uint32_t i = 0; i < kVersionTextBytes && bytes[i] != 0; ++i)
        text.push_back(char(bytes[i]));
    if (text == "INF") return u"\u221E";
    if (text == "-INF") return u"-\u221E";
    return xhplat::Cp1252ToUtf16(text);
}

}  // namespace

SysexCodec::SysexCodec(std::unique_ptr<FrameSink> output) : output_(std::move(output)) {}

SysexCodec::SysexCodec(DeviceMemorySink* memory, MeterSink* meters, StatusSink* status,
                       BulkCodec* bulk)
    : memory_(memory), meters_(meters), status_(status), bulk_(bulk) {}

bool SysexCodec::Build(uint32_t command, OutMode mode, uint32_t length, const void* data) {
    if (!output_) return false;
    try {
        const auto frame = EncodeCommandFrame(command, length, data);
        if (!frame) return false;
        return Post(frame->data(), uint32_t(frame->size()),
                    PassesCallerMode(command) ? mode : OutMode::Queued);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SysexCodec::Post(const uint8_t* frame, uint32_t length, OutMode mode) {
    return output_ && output_->Post(frame, length, mode);
}

bool SysexCodec::Dispatch(const uint8_t* bytes, uint32_t length) {
    bool understood = false;
    try {
        understood = DispatchChecked(bytes, length);
    } catch (const std::bad_alloc&) {
        understood = false;
    }
    // Relaxed order is enough for a plain count that guards no other data.
    if (!understood) dropped_.fetch_add(1, std::memory_order_relaxed);
    return understood;
}

bool SysexCodec::DispatchChecked(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr || length < 2 || bytes[0] != kSysexStart ||
        bytes[1] != kSysexManufacturer)
        return false;
    // The closing F7 is never read as a value byte, and every byte between carries 7 bits.
    if (length < 3 || bytes[length - 1] != kSysexEnd) return false;
    for (uint32_t i = 2; i + 1 < length; ++i)
        if (bytes[i] >= 0x80) return false;

    const uint8_t* body = bytes + 2;
    // length also counts F0, the manufacturer id and F7. A three-byte frame gives n = 0, so the n
    // >= 3 test below must come before body[1] and body[2] are read.
    const uint32_t n = length - 3;  // bytes between the manufacturer id and F7
    const uint8_t kind = body[0] >> 4;
    if (n >= 3 && (kind == kKindParamChange || kind == kKindParamRequest) &&
        body[1] == kSysexGroup && body[2] == kSysexModel)
        return ParameterFrame(kind, body + 3, n - 3);
    // The bulk parser expects the closing F7 as its last byte, so the length passed is n + 1.
    return bulk_ != nullptr && bulk_->ParseDump(body, length - 2);
}

// p: the bytes after the model id, r of them (F7 excluded).
bool SysexCodec::ParameterFrame(uint8_t kind, const uint8_t* p, uint32_t r) {
    if (r < 1 || p[0] > kClassStoreEffectClient) return false;
    const uint8_t cls = p[0];
    ++p;
    --r;
    switch (cls) {
        case kClassSystem: return VersionReply(p, r);
        case kClassParameter: return ParameterChange(p, r);
        case kClassMeter: return MeterFrame(kind, p, r);
        default: return StoreReply(p, r);
    }
}

bool SysexCodec::VersionReply(const uint8_t* p, uint32_t r) {
    if (r < 3 || p[0] != 0x70 || p[1] != 0x02 || p[2] != 0x00) return false;
    p += 3;
    r -= 3;
    std::u16string texts[kVersionTextCount];
    const char16_t* pointers[kVersionTextCount] = {};
    for (int i = 0; i < kVersionTextCount; ++i) {
        // A short reply is still accepted: entries that did not arrive whole keep a null pointer,
        // which the status sink must allow for.
        if (r < kVersionEntrySkip + kVersionTextBytes) break;
        texts[i] = WidenVersionText(p + kVersionEntrySkip);
        pointers[i] = texts[i].c_str();
        p += kVersionEntrySkip + kVersionTextBytes;
        r -= kVersionEntrySkip + kVersionTextBytes;
    }
    // The pointers refer to local strings and are valid only during this call.
    if (status_) status_->OnStatus(kStatusVersions, pointers, kVersionTextsValue);
    return true;
}

bool SysexCodec::ParameterChange(const uint8_t* p, uint32_t r) {
    if (r < 1) return false;
    const uint8_t form = p[0];
    ++p;
    --r;
    const bool indexed = form == kParamIndexed;
    if (form != kParamPlain && form != kParamForced && !indexed) return false;
    // element, channel, (index,) value: nothing missing and nothing left over
    if (r != (indexed ? 14u : 11u) || memory_ == nullptr) return false;
    // Element, channel and index take 3 bytes each and the value 5, so 3 + 3 + 5 = 11, or 14 with
    // an index. The value therefore starts at 6 or 9.
    const uint16_t element = Decode16(p);
    const uint16_t channel = Decode16(p + 3);
    const uint16_t index = indexed ? Decode16(p + 6) : uint16_t(0);
    const int32_t value = int32_t(Decode32(p + (indexed ? 9 : 6)));
    return memory_->ApplyValue(element, channel, value, index,
                               form == kParamForced ? kForceFlag : 0);
}

bool SysexCodec::MeterFrame(uint8_t kind, const uint8_t* p, uint32_t r) {
    if (kind != kKindParamChange || r < 1 || p[0] != 0x02) return false;
    ++p;
    --r;
    // Each meter value takes 3 bytes. A frame without values is accepted and reported with a count
    // of 0.
    if (r % 3 != 0) return false;
    std::vector<uint32_t> values(r / 3);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = Decode21(p + 3 * i);
    // Without a meter sink the frame still counts as understood, unlike a parameter change without
    // a memory sink.
    if (meters_) meters_->OnMeters(values.data(), uint32_t(values.size()));
    return true;
}

bool SysexCodec::StoreReply(const uint8_t* p, uint32_t r) {
    // Two header bytes and one 3-byte number make exactly 5.
    if (r != 5 || p[0] != 0x02 || p[1] != 0x01) return false;
    if (status_) status_->OnStatus(kStatusStoreReply, nullptr, Decode21(p + 2));
    return true;
}

}  // namespace xh::quorvel
