/*
 * Converts doubles to int32, by rounding or by truncation, with out-of-range input held to the
 * limits.
 */
#include "devparam/device_value.h"

#include <climits>
#include <cmath>

namespace devparam {

int32_t DeviceValue(double plain) {
    if (std::isnan(plain)) return 0;
    const double v = std::round(plain);
    // The limits are tested before the cast, because casting an out-of-range double is undefined.
    if (v <= double(INT32_MIN)) return INT32_MIN;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(v);
}

int32_t TruncatedDeviceValue(double plain) {
    if (std::isnan(plain)) return 0;
    if (plain <= double(INT32_MIN)) return INT32_MIN;
    if (plain >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(plain);
}

}  // namespace devparam
