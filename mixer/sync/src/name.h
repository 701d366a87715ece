#pragma once

#include <string>

#include "xhplat/text.h"

namespace nxsync {

// Names are 8-bit texts in the ANSI code page (taken as Windows-1252); null or empty: unnamed.
inline std::u16string ObjectName(const char* name) {
    return name ? xhplat::Cp1252ToUtf16(name) : std::u16string();
}

}  // namespace nxsync
