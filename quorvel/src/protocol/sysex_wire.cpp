/*
 * Builds the SysEx frames for a device's commands and memory dumps, and holds the number and byte
 * packing they rest on. EncodeCommandFrame picks the body by command number: Header opens the
 * frame, Append16 and Append32 add numbers in 7-bit groups, and Finish closes it. EncodeBulkDump
 * instead sizes its frame up front and fills it by position, with packed data and a checksum. An
 * empty optional means the command or its data can't be put into a frame.
 */
#include "quorvel/sysex_wire.h"

#include <cstring>

namespace xh::quorvel {

// High bits go first, and the top byte holds just bits 14 and 15: 0x1234 becomes 00 24 34.
void Encode16(uint16_t value, uint8_t* out) {
    out[0] = uint8_t((value >> 14) & 0x03);
    out[1] = uint8_t((value >> 7) & 0x7F);
    out[2] = uint8_t(value & 0x7F);
}

// The input is not masked: a lower byte with bit 7 set would spill into the bits of the byte above
// it.
uint16_t Decode16(const uint8_t* in) {
    return uint16_t((uint32_t(in[0]) << 14) | (uint32_t(in[1]) << 7) | in[2]);
}

void Encode32(uint32_t value, uint8_t* out) {
    out[0] = uint8_t((value >> 28) & 0x0F);
    out[1] = uint8_t((value >> 21) & 0x7F);
    out[2] = uint8_t((value >> 14) & 0x7F);
    out[3] = uint8_t((value >> 7) & 0x7F);
    out[4] = uint8_t(value & 0x7F);
}

// The shifted bytes are widened first, since a shift by 28 could run into the sign bit of a plain
// int. Of in[0] just the low four bits survive.
uint32_t Decode32(const uint8_t* in) {
    return (uint32_t(in[0]) << 28) | (uint32_t(in[1]) << 21) | (uint32_t(in[2]) << 14) |
           (uint32_t(in[3]) << 7) | in[4];
}

void Encode21(uint32_t value, uint8_t* out) {
    out[0] = uint8_t((value >> 14) & 0x7F);
    out[1] = uint8_t((value >> 7) & 0x7F);
    out[2] = uint8_t(value & 0x7F);
}

uint32_t Decode21(const uint8_t* in) {
    return (uint32_t(in[0]) << 14) | (uint32_t(in[1]) << 7) | in[2];
}

// Seven bytes become eight: the low seven bits of each, then a byte of their top bits. out needs
// room for eight bytes per started group, so 8 input bytes take 16. The last group is filled up
// with zeros, so the true length has to be known from elsewhere.
void Pack(const uint8_t* data, uint32_t n, uint8_t* out) {
    for (uint32_t start = 0; start < n; start += 7, out += 8) {
        uint8_t tops = 0;
        for (uint32_t i = 0; i < 7; ++i) {
            const uint8_t b = start + i < n ? data[start + i] : 0;
            out[i] = b & 0x7F;
            // The first byte's top bit lands in bit 6 and the seventh's in bit 0: 0x80 as first
            // byte gives 0x40 here.
            tops = uint8_t(tops | ((b >> 7) << (6 - i)));
        }
        out[7] = tops;
    }
}

// n counts packed bytes; a rest of fewer than eight is left out. The zeros that Pack added come
// back as data.
void Unpack(const uint8_t* packed, uint32_t n, uint8_t* out) {
    for (uint32_t g = 0; g < n / 8; ++g, packed += 8, out += 7) {
        for (uint32_t i = 0; i < 7; ++i)
            out[i] = uint8_t(packed[i] | (((packed[7] >> (6 - i)) & 1) << 7));
    }
}

// The bytes and the checksum add up to a multiple of 128: a sum of 133 gives 123. Overflow of the
// sum does no harm, as 2^32 is itself such a multiple.
uint8_t BulkChecksum(const uint8_t* bytes, std::size_t n) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
    return uint8_t((0u - sum) & 0x7F);
}

namespace {

using Frame = std::vector<uint8_t>;

// F0 M (kind << 4) 3E 14 followed by the given body bytes; F7 is added by Finish.
Frame Header(DeviceSysexKind kind, std::initializer_list<uint8_t> body) {
    Frame f;
    // Twelve is the most a caller with a fixed body adds: two 16-bit numbers, a 32-bit one and the
    // end byte, 3 + 3 + 5 + 1.
    f.reserve(5 + body.size() + 12);
    for (uint8_t b : {kSysexStart, kSysexManufacturer, uint8_t(kind << 4), kSysexGroup,
                      kSysexModel})
        f.push_back(b);
    for (uint8_t b : body) f.push_back(b);
    return f;
}

void Append16(Frame& f, uint16_t v) {
    uint8_t b[3];
    Encode16(v, b);
    f.insert(f.end(), b, b + 3);
}

void Append32(Frame& f, uint32_t v) {
    uint8_t b[5];
    Encode32(v, b);
    f.insert(f.end(), b, b + 5);
}

Frame Finish(Frame f) {
    f.push_back(kSysexEnd);
    return f;
}

// The data of a record command: a whole record. A length of 0 states no size and stands
// for the record itself (the service's callers pass records so); a shorter buffer would be
// read past its end.
bool HoldsRecord(uint32_t length, const void* data) {
    return data != nullptr && (length == 0 || length >= sizeof(ParamChangeRecord));
}

ParamChangeRecord ReadRecord(const void* data) {
    ParamChangeRecord r;
    std::memcpy(&r, data, sizeof r);
    return r;
}

std::optional<Frame> StoreRequest(uint16_t kind) {
    Frame f = Header(kKindParamRequest, {kClassStoreEffectClient, 0x02, 0x01});
    Append16(f, kind);
    return Finish(std::move(f));
}

std::optional<Frame> BulkRequest(uint32_t kind) {
    Frame f = Header(kKindBulkRequest, {0x01, 0x01});
    Append32(f, kind);
    return Finish(std::move(f));
}

std::optional<Frame> ClientText(uint32_t length, const void* data) {
    if (length != 0 && data == nullptr) return std::nullopt;
    const auto* text = static_cast<const uint8_t*>(data);
    Frame f = Header(kKindParamChange, {kClassSystem, 0x01});
    f.reserve(f.size() + length + 1);
    for (uint32_t i = 0; i < length; ++i) {
        // A byte of 0x80 or more would end or split the frame on the wire.
        if (text[i] >= 0x80) return std::nullopt;
        f.push_back(text[i] == '\n' ? 0x00 : text[i]);
    }
    return Finish(std::move(f));
}

// The record's fields are reused: the low byte of value is the effect type and that of flags the
// position. Both go out as single bytes and so must stay below 0x80.
std::optional<Frame> Effect(uint8_t action, uint32_t length, const void* data,
                            bool withPosition) {
    if (!HoldsRecord(length, data)) return std::nullopt;
    const ParamChangeRecord r = ReadRecord(data);
    const uint8_t type = uint8_t(r.value & 0xFF);
    const uint8_t position = uint8_t(r.flags & 0xFF);
    if (type >= 0x80 || (withPosition && position >= 0x80)) return std::nullopt;
    Frame f = Header(kKindParamChange, {kClassStoreEffectClient, 0x08, action, type});
    Append16(f, r.channel);
    if (withPosition) f.push_back(position);
    return Finish(std::move(f));
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeCommandFrame(uint32_t command, uint32_t length,
                                                       const void* data) {
    switch (command) {
        case kCmdParamChange: {
            if (!HoldsRecord(length, data)) return std::nullopt;
            const ParamChangeRecord r = ReadRecord(data);
            Frame f = Header(kKindParamChange,
                             {kClassParameter, uint8_t(r.flags != 0 ? 0x03 : 0x01)});
            Append16(f, r.element);
            Append16(f, r.channel);
            // A negative value goes as its 32-bit pattern: -1 becomes 0F 7F 7F 7F 7F.
            Append32(f, uint32_t(r.value));
            return Finish(std::move(f));
        }
        case kCmdParamRequest: {
            if (!HoldsRecord(length, data)) return std::nullopt;
            const ParamChangeRecord r = ReadRecord(data);
            Frame f = Header(kKindParamRequest, {kClassParameter, 0x01});
            Append16(f, r.element);
            Append16(f, r.channel);
            return Finish(std::move(f));
        }
        case kCmdStoreScene: return StoreRequest(kBulkCurrentScene);
        case kCmdStoreMorphTable: return StoreRequest(kBulkMorphingTable);
        case kCmdRequestScene: return BulkRequest(kBulkCurrentScene);
        case kCmdRequestMorphTable: return BulkRequest(kBulkMorphingTable);
        case kCmdRequestAll: return BulkRequest(kBulkWholeMemory);
        case kCmdMeterOn:
        case kCmdMeterOff:
            return Finish(Header(kKindParamRequest,
                                 {kClassMeter, 0x02, 0x32,
                                  uint8_t(command == kCmdMeterOn ? 0x7F : 0x00)}));
        case kCmdVersionRequest:
            return Finish(Header(kKindParamRequest, {kClassSystem, 0x70, 0x02}));
        case kCmdClientIdentification: return ClientText(length, data);
        case kCmdClientValue: {
            // The value travels in length itself; data is not read.
            const uint8_t v = uint8_t(length & 0xFF);
            if (v >= 0x80) return std::nullopt;
            return Finish(Header(kKindParamChange, {kClassStoreEffectClient, 0x09, 0x01, v}));
        }
        case kCmdEffectInsert: return Effect(0x01, length, data, true);
        case kCmdEffectRemove: return Effect(0x02, length, data, false);
        default: return std::nullopt;  // the bulk dumps and numbers outside the table
    }
}

std::optional<std::vector<uint8_t>> EncodeBulkDump(uint32_t kind, const uint8_t* data,
                                                   uint32_t n) {
    if (data == nullptr || n == 0 || n > kMaxBulkData) return std::nullopt;
    const uint32_t packed = PackedLength(n);
    const uint32_t count = kBulkCountOverhead + packed;
    Frame f(count + kBulkFrameOverhead, 0);
    f[0] = kSysexStart;
    f[1] = kSysexManufacturer;
    f[2] = uint8_t(kKindBulkDump << 4);
    f[3] = kSysexGroup;
    // Two 7-bit bytes hold the count, so 16384 and above would not fit.
    f[4] = uint8_t((count >> 7) & 0x7F);
    f[5] = uint8_t(count & 0x7F);
    f[6] = kSysexModel;
    f[7] = 0x01;
    f[8] = 0x01;
    Encode32(kind, &f[9]);
    Pack(data, n, &f[14]);
    // Must come after the steps above, since it sums the encoded kind and the packed data from
    // f[7] on; the count in f[4] and f[5] lies outside it.
    f[14 + packed] = BulkChecksum(&f[7], count);
    f[15 + packed] = kSysexEnd;
    return f;
}

}  // namespace xh::quorvel
