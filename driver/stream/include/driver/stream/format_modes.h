// The format modes as the stream sees them: how a mode's samples sit in the device's slots,
// and the byte DSD silence is made of. The one switch over the mode numbers.
#pragma once

#include <cstdint>

#include "driver/control/zkusb.h"

namespace xh::driver {

// DSD's idle pattern: every silent DSD byte.
inline constexpr uint8_t kDsdSilence = 0x96;

enum class SlotFormat {
    Pcm,         // PCM, and any mode the stream does not know
    DsdOverPcm,  // modes 1 and 2: two DSD bytes and a marker byte in each slot
    Dsd,         // modes 3 and 256: DSD fills the slot
};

constexpr SlotFormat SlotFormatOf(uint32_t formatMode) {
    switch (formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle:
    case zkusb::ZkusbFormatDsdOverPcmDouble:
        return SlotFormat::DsdOverPcm;
    case zkusb::ZkusbFormatNativeDsd:
    case zkusb::ZkusbFormatDsdInterface:
        return SlotFormat::Dsd;
    default:
        return SlotFormat::Pcm;
    }
}

// Device slots a channel takes in each frame: DSD over PCM at double rate carries two DSD words
// a frame, in slots 2d and 2d + 1.
constexpr uint32_t SlotsPerChannel(uint32_t formatMode) {
    return formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? 2 : 1;
}

// Device channels whose slots lie inside a frame.
constexpr uint32_t FrameChannelsOf(uint32_t formatMode, uint32_t frameBytes, uint32_t subslot) {
    return subslot ? frameBytes / subslot / SlotsPerChannel(formatMode) : 0;
}

// Native DSD comes from the device with the bytes of each 4-byte sample in reverse order; its
// output, and the DSD interface both ways, keep the order.
constexpr bool ReversesDsdInput(uint32_t formatMode) { return formatMode == zkusb::ZkusbFormatNativeDsd; }
// Over the bulk endpoints it is the other way: native DSD input keeps the order, its output
// has the bytes of each sample reversed; every other mode crosses unchanged.
constexpr bool ReversesBulkOutput(uint32_t formatMode) { return formatMode == zkusb::ZkusbFormatNativeDsd; }

// DSD over PCM: a slot's first two bytes carry DSD, the third its frame's marker. The device
// tells DSD from PCM by that marker alone: a slot without it is PCM (a click, not silence).
inline constexpr uint32_t kDopDsdBytes = 2;
inline constexpr uint32_t kDopMarkerAt = 2;

// Whether slots of `subslot` bytes carry a marker in the mode (a slot of one or two bytes has
// no room for it).
constexpr bool HasDopMarker(uint32_t formatMode, uint32_t subslot) {
    return SlotFormatOf(formatMode) == SlotFormat::DsdOverPcm && subslot > kDopMarkerAt;
}

// The marker of a frame: frames alternate between the two, phase 0 and 1 (0x05 and 0xFA at single
// rate, 0x06 and 0xF9 at double rate); 0 where the mode has none.
constexpr uint8_t DopMarker(uint32_t formatMode, uint32_t phase) {
    switch (formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle: return phase & 1 ? 0xFA : 0x05;
    case zkusb::ZkusbFormatDsdOverPcmDouble: return phase & 1 ? 0xF9 : 0x06;
    default: return 0;
    }
}

// The bytes at the start of each slot that carry samples: DSD over PCM its DSD bytes (fewer
// in a narrower slot), every other mode the whole slot.
constexpr uint32_t SampleBytesOfSlot(uint32_t formatMode, uint32_t subslot) {
    return SlotFormatOf(formatMode) == SlotFormat::DsdOverPcm && subslot > kDopDsdBytes ? kDopDsdBytes : subslot;
}

// What a silent sample byte holds: DSD's idle pattern in the DSD modes (over PCM too), 0 in PCM.
constexpr uint8_t SilentSampleByte(uint32_t formatMode) {
    return SlotFormatOf(formatMode) == SlotFormat::Pcm ? 0 : kDsdSilence;
}

// So a silent frame is, slot by slot: the sample bytes silent, the marker byte (DSD over PCM)
// the frame's marker, any byte after it, and bytes past the frame's last whole slot, 0.

}  // namespace xh::driver
