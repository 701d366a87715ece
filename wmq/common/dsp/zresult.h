// Results of framework operations.
#pragma once

#include <cstdint>

inline constexpr int32_t kZResultOk = 0;
inline constexpr int32_t kZResultChanged = 2;  // a request was adjusted
inline constexpr int32_t kZResultError = 999;  // bad index, unsupported sample size, not supported
