// Product descriptions of the channel-strip plug-in modules: the mono module's values are
// given, the stereo module's are ours, chosen once here. The four-character ids and the
// alternate names come from the effect class-id table.
#pragma once

#include <cstdint>

#include "xh/effect_class_ids.h"
#include "xh/plugin_vendor.h"

namespace xh::ids {

// Four-character ids, first letter in the highest byte.
inline constexpr uint32_t kChStripMonoId = effects::kEffectClasses[effects::kStripMonoRow].uniqueId;
inline constexpr uint32_t kChStripStereoId = effects::kEffectClasses[effects::kStripStereoRow].uniqueId;
inline constexpr const char* kChStripMonoIdText = effects::kEffectClasses[effects::kStripMonoRow].uniqueIdText;
inline constexpr const char* kChStripStereoIdText = effects::kEffectClasses[effects::kStripStereoRow].uniqueIdText;

inline constexpr char kChStripMonoName[] = "Kaleo Strip [m]";
inline constexpr char kChStripStereoName[] = "Kaleo Strip [s]";
// Take the names' place in the class ids.
inline constexpr const char* kChStripMonoAlternateName = effects::kEffectClasses[effects::kStripMonoRow].name;
inline constexpr const char* kChStripStereoAlternateName = effects::kEffectClasses[effects::kStripStereoRow].name;
inline constexpr char kChStripMonoBaseName[] = "Kaleo_Strip_m";
inline constexpr char kChStripStereoBaseName[] = "Kaleo_Strip_s";

inline constexpr char kChStripCategory[] = "Fx|Dynamics";
inline constexpr char kChStripVersion[] = "1.2.2.1";
inline constexpr char kChStripShortVersion[] = "1.2.2";
inline constexpr int32_t kChStripVersionNumber = 0x010202;
inline constexpr int32_t kChStripVersionBytes = 0x01020201;

}  // namespace xh::ids
