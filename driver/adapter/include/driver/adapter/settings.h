// The per-device settings: REG_DWORD values under "Settings" of the device's driver key that
// seed the stream parameters at start (each within its bounds, else its default), and the
// write-back of the values that changed since they were last written.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// Rates a stored "DefaultSampleRate" may hold; others are ignored.
inline constexpr ULONG kMinDefaultSampleRate = 11025;
inline constexpr ULONG kMaxDefaultSampleRate = 384000;

// The defaults, into the stream parameters and into the written copy.
void LoadSettingDefaults(DEVEXT* ext);
// Reads the parameters with their bounds; the stored default rate (0 when none or out of range).
ULONG ReadStartSettings(DEVEXT* ext);
// Writes "DefaultSampleRate" and every parameter that differs from its last written value;
// nothing before the device has started.
void WriteBackSettings(DEVEXT* ext);

}  // namespace xh::driver
