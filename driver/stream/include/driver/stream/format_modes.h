// The format modes as the stream sees them: how a mode's samples sit in the device's slots,
// and the byte DSD silence is made of. The one switch over the mode numbers.
#pragma once

#include <cstdint>

#include "driver/control/zkusb.h"

namespace xh::driver {

// DSD's idle pattern: every silent byte of a DSD stream.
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

}  // namespace xh::driver
