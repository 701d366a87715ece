// The stream-parameter record of the driver's private control interface and the buffer preset
// table that rewrites it by latency mode. Compiled unchanged by the kernel driver and by the
// user-mode programs, so the table is byte-identical wherever it is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh {

// ZKUSB_STREAM_PARAMS, version 4 (84 bytes); versions 1 to 3 are its first 24, 44 and 60 bytes.
struct ZKUSB_STREAM_PARAMS {
    uint32_t FirstPacketLatency;
    uint32_t ClassicFramesPerIrp;
    uint32_t MaxIrpNumber;
    uint32_t PreSendFrames;
    uint32_t OutputFrameDelay;
    uint32_t DelayedOutputBufferSwitch;
    uint32_t Reserved24;
    uint32_t InBufferOperationOffset;
    uint32_t InHubOffset;
    uint32_t OutBufferOperationOffset;
    uint32_t OutHubOffset;
    uint32_t BufferThreadPriority;
    uint32_t BulkRequestPeriod;
    uint32_t BufferFlags;
    uint32_t ClassicFramesPerIrp2;
    uint32_t BulkPacketsPerIrp;
    uint32_t OutBulkOperationOffset;
    uint32_t Reserved68;
    uint32_t LatencyMode;
    uint32_t PeriodFrames;
    uint32_t Reserved80;
};
static_assert(sizeof(ZKUSB_STREAM_PARAMS) == 84);
static_assert(offsetof(ZKUSB_STREAM_PARAMS, InBufferOperationOffset) == 28);
static_assert(offsetof(ZKUSB_STREAM_PARAMS, BufferThreadPriority) == 44);
static_assert(offsetof(ZKUSB_STREAM_PARAMS, BufferFlags) == 52);
static_assert(offsetof(ZKUSB_STREAM_PARAMS, BulkPacketsPerIrp) == 60);
static_assert(offsetof(ZKUSB_STREAM_PARAMS, LatencyMode) == 72);
static_assert(offsetof(ZKUSB_STREAM_PARAMS, PeriodFrames) == 76);

inline constexpr uint32_t kStreamParamsSizeV1 = 24;
inline constexpr uint32_t kStreamParamsSizeV2 = 44;
inline constexpr uint32_t kStreamParamsSizeV3 = 60;
inline constexpr uint32_t kStreamParamsSizeV4 = 84;

// BufferFlags bits the user sets; every other bit belongs to the streaming engine.
inline constexpr uint32_t kBufferFlagSkipInitialSamples = 0x400000;      // bit 22
inline constexpr uint32_t kBufferFlagFrameContinuousSync = 0x800000;     // bit 23
inline constexpr uint32_t kBufferFlagsUserBits = kBufferFlagSkipInitialSamples | kBufferFlagFrameContinuousSync;
// Flag word of a preset (groups 1 to 3) and of the alternative low-latency set (group 0).
inline constexpr uint32_t kPresetBufferFlags = 0x14434F;
inline constexpr uint32_t kPresetBufferFlagsGroup0 = 0x1540EF;

// LatencyMode values; the mode is also the column group of the preset table.
inline constexpr uint32_t kLatencyModeNone = 0;
inline constexpr uint32_t kLatencyModeLow = 1;
inline constexpr uint32_t kLatencyModeStandard = 2;
inline constexpr uint32_t kLatencyModeStable = 3;

struct BufferPresetGroup {
    uint32_t ClassicFramesPerIrp;
    uint32_t ClassicFramesPerIrp2;
    uint32_t OutBufferOperationOffset;
    uint32_t InBufferOperationOffset;
    uint32_t BulkPacketsPerIrp;
    uint32_t OutBulkOperationOffset;
};

struct BufferPresetRow {
    uint32_t PeriodFrames;
    BufferPresetGroup Groups[4];
};
static_assert(sizeof(BufferPresetRow) == 100);

inline constexpr size_t kBufferPresetRows = 19;

// Rows by PeriodFrames; the final row (PeriodFrames 0) ends the list and serves any
// PeriodFrames that no other row has.
inline constexpr BufferPresetRow BufferPresetTable[kBufferPresetRows] = {
    {2048, {{4, 4, 0xA0000004, 0x90000000, 0, 64}, {3, 3, 0xB0000004, 0x90000000, 0, 0}, {4, 4, 0xB0000008, 0x90000000, 0, 64}, {8, 8, 0xB0000010, 0x90000000, 0, 128}}},
    {1536, {{4, 4, 0xA0000004, 0x90000000, 0, 64}, {3, 3, 0xB0000004, 0x90000000, 0, 0}, {4, 4, 0xB0000008, 0x90000000, 0, 64}, {8, 8, 0xB0000010, 0x90000000, 0, 128}}},
    {1024, {{4, 4, 0xA0000004, 0x90000000, 0, 64}, {3, 3, 0xB0000004, 0x90000000, 0, 0}, {4, 4, 0xB0000008, 0x90000000, 0, 64}, {8, 8, 0xB0000010, 0x90000000, 0, 128}}},
    {768, {{4, 4, 0xA0000004, 0x90000000, 0, 48}, {3, 3, 0xB0000004, 0x90000000, 0, 0}, {4, 4, 0xB0000008, 0x90000000, 0, 48}, {8, 8, 0xB0000010, 0x90000000, 0, 96}}},
    {512, {{4, 4, 0xA0000003, 0x90000000, 0, 32}, {3, 3, 0xB0000004, 0x90000000, 0, 0}, {4, 4, 0xB0000007, 0x90000000, 0, 32}, {8, 8, 0xB000000E, 0x90000000, 0, 64}}},
    {384, {{4, 4, 0xA0000003, 0x90000000, 0, 24}, {2, 2, 0xB0000003, 0x90000000, 0, 0}, {3, 3, 0xB0000006, 0x90000000, 0, 24}, {8, 8, 0xB000000C, 0x90000000, 0, 48}}},
    {256, {{4, 4, 0xA0000002, 0x90000000, 0, 16}, {2, 2, 0xB0000003, 0x90000000, 0, 0}, {3, 3, 0xB0000005, 0x90000000, 0, 16}, {8, 8, 0xB000000A, 0x90000000, 0, 32}}},
    {192, {{4, 4, 0xA0000002, 0x90000000, 0, 12}, {2, 2, 0xB0000002, 0x90000000, 0, 0}, {3, 3, 0xB0000004, 0x90000000, 0, 12}, {8, 8, 0xB0000008, 0x90000000, 0, 24}}},
    {128, {{4, 4, 0xA0000002, 0x90000000, 0, 8}, {2, 2, 0xB0000002, 0x90000000, 0, 0}, {3, 3, 0xB0000004, 0x90000000, 0, 8}, {8, 8, 0xB0000008, 0x90000000, 0, 16}}},
    {96, {{4, 4, 0xA0000001, 0x90000000, 0, 6}, {2, 1, 0xB0000002, 0x90000000, 0, 0}, {3, 2, 0xB0000003, 0x90000000, 0, 6}, {6, 6, 0xB0000006, 0x90000000, 0, 12}}},
    {64, {{4, 4, 0xA0000001, 0x90000000, 0, 4}, {2, 1, 0xB0000002, 0x90000000, 0, 0}, {3, 2, 0xB0000003, 0x90000000, 0, 4}, {6, 6, 0xB0000006, 0x90000000, 0, 8}}},
    {48, {{4, 4, 0xA0000001, 0x90000000, 0, 3}, {2, 1, 0xB0000001, 0x90000000, 0, 0}, {3, 1, 0xB0000002, 0x90000000, 0, 3}, {6, 4, 0xB0000004, 0x90000000, 0, 6}}},
    {32, {{4, 4, 0xA0000001, 0x90000000, 0, 2}, {2, 1, 0xB0000001, 0x90000000, 0, 0}, {3, 1, 0xB0000002, 0x90000000, 0, 2}, {6, 4, 0xB0000004, 0x90000000, 0, 4}}},
    {24, {{4, 4, 0xE0000004, 0x90000000, 0, 1}, {2, 1, 0xB0000001, 0x90000000, 0, 0}, {3, 1, 0xB0000002, 0x90000000, 0, 1}, {6, 2, 0xB0000004, 0x90000000, 0, 2}}},
    {16, {{4, 4, 0xE0000004, 0x90000000, 1, 1}, {2, 1, 0xB0000001, 0x90000000, 1, 0}, {3, 1, 0xB0000002, 0x90000000, 1, 1}, {6, 2, 0xB0000004, 0x90000000, 1, 2}}},
    {12, {{4, 4, 0xE0000004, 0x90000000, 1, 0}, {2, 1, 0xB0000001, 0x90000000, 1, 0}, {3, 1, 0xB0000002, 0x90000000, 1, 0}, {6, 2, 0xB0000004, 0x90000000, 1, 1}}},
    {8, {{4, 4, 0xE0000004, 0x90000000, 1, 0}, {2, 1, 0xB0000001, 0x90000000, 1, 0}, {3, 1, 0xB0000002, 0x90000000, 1, 0}, {6, 2, 0xB0000004, 0x90000000, 1, 1}}},
    {4, {{4, 4, 0xE0000004, 0x90000000, 1, 0}, {2, 1, 0xB0000001, 0x90000000, 1, 0}, {3, 1, 0xB0000002, 0x90000000, 1, 0}, {6, 2, 0xB0000004, 0x90000000, 1, 1}}},
    {0, {{4, 4, 0xA0000003, 0x90000000, 0, 32}, {3, 3, 0xB0000004, 0x90000000, 0, 0}, {4, 4, 0xB0000007, 0x90000000, 0, 32}, {8, 8, 0xB000000E, 0x90000000, 0, 32}}},
};

// The first row whose PeriodFrames equals `periodFrames`, else the final row.
constexpr const BufferPresetRow& FindBufferPreset(uint32_t periodFrames) {
    for (size_t i = 0; i + 1 < kBufferPresetRows; ++i)
        if (BufferPresetTable[i].PeriodFrames == periodFrames) return BufferPresetTable[i];
    return BufferPresetTable[kBufferPresetRows - 1];
}

// Rewrites a version 4 record by its LatencyMode: mode 0 leaves it as sent; otherwise
// BufferFlags keeps bits 22 and 23 and gains the preset flag word, and the six buffer values
// come from the mode's column group of the PeriodFrames row. Mode 1 on a device with a
// capture status endpoint takes group 0 and its own flag word. A mode above 3 uses group 3.
constexpr void ApplyLatencyModePreset(ZKUSB_STREAM_PARAMS& p, bool hasCaptureStatusEndpoint) {
    if (p.LatencyMode == kLatencyModeNone) return;
    uint32_t group = p.LatencyMode > kLatencyModeStable ? kLatencyModeStable : p.LatencyMode;
    uint32_t flags = kPresetBufferFlags;
    if (group == kLatencyModeLow && hasCaptureStatusEndpoint) {
        group = 0;
        flags = kPresetBufferFlagsGroup0;
    }
    const BufferPresetGroup& g = FindBufferPreset(p.PeriodFrames).Groups[group];
    p.BufferFlags = (p.BufferFlags & kBufferFlagsUserBits) | flags;
    p.ClassicFramesPerIrp = g.ClassicFramesPerIrp;
    p.ClassicFramesPerIrp2 = g.ClassicFramesPerIrp2;
    p.OutBufferOperationOffset = g.OutBufferOperationOffset;
    p.InBufferOperationOffset = g.InBufferOperationOffset;
    p.BulkPacketsPerIrp = g.BulkPacketsPerIrp;
    p.OutBulkOperationOffset = g.OutBulkOperationOffset;
}

}  // namespace xh
