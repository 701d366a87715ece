// Wire vocabulary of the device's parameter protocol: frame bytes, kinds, command numbers,
// the parameter-change record, 7-bit number packing, 8-for-7 data packing and the bulk
// checksum. Pure functions and constants; safe from any thread, no allocation except where
// a vector is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "xh/ids.h"

namespace xh::quorvel {

inline constexpr uint8_t kSysexStart = 0xF0;
inline constexpr uint8_t kSysexEnd = 0xF7;
inline constexpr uint8_t kSysexManufacturer = xh::ids::kSysexManufacturerId;
inline constexpr uint8_t kSysexGroup = 0x3E;
inline constexpr uint8_t kSysexModel = 0x14;

// High nibble of the byte after the manufacturer id. The low nibble is the device number:
// 0 in every frame we send, ignored in every frame we receive.
enum DeviceSysexKind : uint8_t {
    kKindBulkDump = 0,
    kKindParamChange = 1,
    kKindBulkRequest = 2,
    kKindParamRequest = 3,
};

// First body byte of parameter-type frames.
enum SysexClass : uint8_t {
    kClassSystem = 0,
    kClassParameter = 1,
    kClassMeter = 2,
    kClassStoreEffectClient = 3,
};

// The block a bulk dump carries, a bulk request asks for or a store request stores.
enum BulkKind : uint32_t {
    kBulkCurrentScene = 1,
    kBulkMorphingTable = 2,
    kBulkWholeMemory = 3,
};

// Command numbers of the model service's command entry.
enum ModelCommand : uint32_t {
    kCmdParamChange = 0,
    kCmdStoreScene = 1,
    kCmdDumpScene = 2,
    kCmdRequestScene = 3,
    kCmdMeterOn = 4,
    kCmdMeterOff = 5,
    kCmdStoreMorphTable = 6,
    kCmdDumpMorphTable = 7,
    kCmdRequestMorphTable = 8,
    kCmdVersionRequest = 9,
    kCmdParamRequest = 10,
    kCmdClientIdentification = 11,
    kCmdRequestAll = 12,
    kCmdClientValue = 13,
    kCmdEffectInsert = 14,
    kCmdEffectRemove = 15,
};
inline constexpr uint32_t kCommandCount = 16;

// Data of commands 0, 10, 14 and 15. Clients hand it across the module boundary, so the
// layout is fixed. The effect commands carry the effect type in the low byte of value and
// the insert position in the low byte of flags.
struct ParamChangeRecord {
    uint16_t element;
    uint16_t channel;  // kAllChannels (0xFFFF) = every instance
    int32_t value;
    uint16_t flags;    // write flags; on the wire only zero or non-zero matters
};
static_assert(sizeof(ParamChangeRecord) == 12);
static_assert(offsetof(ParamChangeRecord, channel) == 2);
static_assert(offsetof(ParamChangeRecord, value) == 4);
static_assert(offsetof(ParamChangeRecord, flags) == 8);

// How the output side is to pass a frame on.
enum class OutMode : uint32_t { Immediate = 0, Queued = 1 };

// --- 7-bit numbers, most significant part first -------------------------------------------
// 16-bit number in 3 bytes (bits 15-14, 13-7, 6-0).
void Encode16(uint16_t value, uint8_t* out);
uint16_t Decode16(const uint8_t* in);
// 32-bit number in 5 bytes (bits 31-28, 27-21, 20-14, 13-7, 6-0); signed values travel as
// their two's-complement pattern.
void Encode32(uint32_t value, uint8_t* out);
uint32_t Decode32(const uint8_t* in);
// 21-bit value in 3 bytes (bits 20-14, 13-7, 6-0).
void Encode21(uint32_t value, uint8_t* out);
uint32_t Decode21(const uint8_t* in);

// --- Bulk data ----------------------------------------------------------------------------
// Largest data of one bulk dump: the count field (7 + packed length) holds 14 bits.
inline constexpr uint32_t kMaxBulkCount = 0x3FFF;
inline constexpr uint32_t kBulkCountOverhead = 7;  // 01 01 and the 5 kind bytes
inline constexpr uint32_t kMaxBulkData = (kMaxBulkCount - kBulkCountOverhead) / 8 * 7;  // 14,329
// Frame bytes around the counted part: F0 M 00 3E, 2 count bytes, 14, checksum, F7.
inline constexpr uint32_t kBulkFrameOverhead = 9;

// 8 x ceil(n / 7).
constexpr uint32_t PackedLength(uint32_t n) { return (n + 6) / 7 * 8; }
// Each group of 7 bytes (the last padded with zeros) becomes the 7 low parts and one byte
// of their top bits (bit 6 for the first byte down to bit 0 for the seventh).
void Pack(const uint8_t* data, uint32_t n, uint8_t* out);
// Reads floor(n / 8) groups and writes 7 bytes for each.
void Unpack(const uint8_t* packed, uint32_t n, uint8_t* out);
// (0 - sum) & 0x7F: the covered bytes and the checksum add up to a multiple of 128.
uint8_t BulkChecksum(const uint8_t* bytes, std::size_t n);

// --- Whole frames -------------------------------------------------------------------------
// The frame of a command (every command but the bulk dumps 2 and 7). nullopt when the
// command makes no frame, its data is missing, or a byte it would carry is 0x80 or above
// (client text, client value, effect type and position), which would split the frame.
// The record commands (0, 10, 14, 15) read a whole ParamChangeRecord: a length of 1 to 11
// is refused, and a length of 0 takes the record's own size.
std::optional<std::vector<uint8_t>> EncodeCommandFrame(uint32_t command, uint32_t length,
                                                       const void* data);
// A bulk dump of the kind carrying the n data bytes. nullopt for no data or more than
// kMaxBulkData bytes.
std::optional<std::vector<uint8_t>> EncodeBulkDump(uint32_t kind, const uint8_t* data,
                                                   uint32_t n);

}  // namespace xh::quorvel
