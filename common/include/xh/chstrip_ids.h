// Product descriptions of the channel-strip plug-in modules: the mono module's values are
// given, the stereo module's are ours, chosen once here.
#pragma once

#include <cstdint>

namespace xh::ids {

// Four-character ids, first letter in the highest byte.
inline constexpr uint32_t kChStripMonoId = 0x6373744Du;    // "cstM"
inline constexpr uint32_t kChStripStereoId = 0x63737453u;  // "cstS" (ours)
inline constexpr char kChStripMonoIdText[] = "cstM";
inline constexpr char kChStripStereoIdText[] = "cstS";

inline constexpr char kChStripMonoName[] = "Kaleo Strip [m]";
inline constexpr char kChStripStereoName[] = "Kaleo Strip [s]";
// Take the names' place in the class ids.
inline constexpr char kChStripMonoAlternateName[] = "XH Ch Strip [m]";
inline constexpr char kChStripStereoAlternateName[] = "XH Ch Strip [s]";
inline constexpr char kChStripMonoBaseName[] = "Kaleo_Strip_m";
inline constexpr char kChStripStereoBaseName[] = "Kaleo_Strip_s";

inline constexpr char kChStripCategory[] = "Fx|Dynamics";
inline constexpr char kChStripVersion[] = "1.2.2.1";
inline constexpr char kChStripShortVersion[] = "1.2.2";
inline constexpr int32_t kChStripVersionNumber = 0x010202;
inline constexpr int32_t kChStripVersionBytes = 0x01020201;

// Vendor settings of the plug-in products.
inline constexpr char kPluginVendorName[] = "Teskar";
inline constexpr char kPluginVendorUrl[] = "https://www.teskar.example";
inline constexpr char kPluginVendorEmail[] = "support@teskar.example";

}  // namespace xh::ids
