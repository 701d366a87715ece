// Drawing value types shared by contexts, fonts and text controls.
#pragma once

#include <cstdint>

namespace QPNGUI {

enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

}  // namespace QPNGUI
