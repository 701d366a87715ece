// Identifiers of the four amp plug-ins, chosen by us: four-character unique ids and the
// processor and controller class ids of their modules.
#pragma once

#include <cstdint>

namespace xh::ids::amp {

inline constexpr uint32_t kCleanUniqueId = 0x5462436Cu;  // "TbCl"
inline constexpr const char* kCleanUniqueIdText = "TbCl";
inline constexpr const char* kCleanProcessorId = "5A6B1C01-7E42-4D3A-9B10-A11C1EA00001";
inline constexpr const char* kCleanControllerId = "5A6B1C01-7E42-4D3A-9B10-A11C1EA00002";

inline constexpr uint32_t kDriveUniqueId = 0x54624472u;  // "TbDr"
inline constexpr const char* kDriveUniqueIdText = "TbDr";
inline constexpr const char* kDriveProcessorId = "5A6B1C02-7E42-4D3A-9B10-A11C1EA00001";
inline constexpr const char* kDriveControllerId = "5A6B1C02-7E42-4D3A-9B10-A11C1EA00002";

inline constexpr uint32_t kLeadUniqueId = 0x54624C64u;  // "TbLd"
inline constexpr const char* kLeadUniqueIdText = "TbLd";
inline constexpr const char* kLeadProcessorId = "5A6B1C03-7E42-4D3A-9B10-A11C1EA00001";
inline constexpr const char* kLeadControllerId = "5A6B1C03-7E42-4D3A-9B10-A11C1EA00002";

inline constexpr uint32_t kCrunchUniqueId = 0x54624372u;  // "TbCr"
inline constexpr const char* kCrunchUniqueIdText = "TbCr";
inline constexpr const char* kCrunchProcessorId = "5A6B1C04-7E42-4D3A-9B10-A11C1EA00001";
inline constexpr const char* kCrunchControllerId = "5A6B1C04-7E42-4D3A-9B10-A11C1EA00002";

}  // namespace xh::ids::amp
