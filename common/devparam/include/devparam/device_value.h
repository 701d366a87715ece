// The one conversion between the storages' plain values and the device's integers, shared by
// every storage base (plug-in, module, linked) and the meter functions.
#pragma once

#include <cstdint>

namespace devparam {

// The device integer a plain value stands for: the nearest one (halves away from zero), held
// to the int32 range, NaN as 0. A device integer handed through a normalised float comes back
// a little off (15 as 14.999999); rounding gives it back as itself, where truncation would
// give the step below.
int32_t DeviceValue(double plain);
// The device integer a plain value is shown as: truncated toward zero, held to the int32
// range, NaN as 0.
int32_t TruncatedDeviceValue(double plain);

}  // namespace devparam
