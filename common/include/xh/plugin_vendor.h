// What every plug-in module's product description says of its vendor, and the versions of the
// modules whose description gives them as numbers here.
#pragma once

#include <cstdint>

namespace xh::ids {

// Vendor settings of the plug-in products.
inline constexpr char kPluginVendorName[] = "Teskar";
inline constexpr char kPluginVendorUrl[] = "https://www.teskar.example";
inline constexpr char kPluginVendorEmail[] = "support@teskar.example";

// A module's version in the four forms its description gives.
struct PluginVersion {
    const char* text;       // "1.0.0.1"
    const char* shortText;  // "1.0.0"
    int32_t number;         // 0x010000
    int32_t bytes;          // 0x01000001
};

// The SORVO reverb modules.
inline constexpr PluginVersion kSorvoVersion{"1.0.0.1", "1.0.0", 0x010000, 0x01000001};
// The hardware-linked modules.
inline constexpr PluginVersion kLinkedModuleVersion{"1.0.0.1", "1.0.0", 0x010000, 0x01000001};

}  // namespace xh::ids
