// Address tables of the effects' storages (parameter index -> device memory address, in
// table order, ended by index kAddressTableEnd) and the one device-integer conversion.
// Addresses from kFirstNonDeviceAddress up are no device elements.
#pragma once

#include <cstdint>
#include <vector>

#include "devparam/effect_kinds.h"
#include "xhclient/elements.h"

namespace xhlink {

struct AddressTableEntry {
    int32_t index;
    uint16_t address;
};

inline constexpr int32_t kAddressTableEnd = -2;
inline constexpr uint16_t kNoAddress = 0xFFFF;
inline constexpr uint16_t kFirstNonDeviceAddress = xh::client::kElementCount;
// The channel strip's combined bypass: a parameter without device element.
inline constexpr uint16_t kStripBypassAddress = 164;


extern const AddressTableEntry kStripAddressTable[];
extern const AddressTableEntry kReverbAddressTable[];
extern const AddressTableEntry kCleanAddressTable[];
extern const AddressTableEntry kCrunchAddressTable[];
extern const AddressTableEntry kLeadAddressTable[];
extern const AddressTableEntry kDriveAddressTable[];

const AddressTableEntry* AmpAddressTable(AmpKind kind);

// The device integer a plain value stands for: the nearest one (halves away from zero), held
// to the int32 range, NaN as 0. A device integer handed through a normalised float comes back
// a little off (15 as 14.999999); rounding gives it back as itself, where truncation would
// give the step below.
int32_t DeviceValue(double plain);
// The device integer a plain value is shown as: truncated toward zero, held to the int32
// range, NaN as 0.
int32_t TruncatedDeviceValue(double plain);

// Lookups of the storages' address tables. A table is read up to, not including, its first
// entry of index kAddressTableEnd (a null table is empty); both lookups take the first match.
std::vector<AddressTableEntry> ReadAddressTable(const AddressTableEntry* table);
int32_t IndexOfAddress(const std::vector<AddressTableEntry>& table, uint16_t address);  // kAddressTableEnd
uint16_t AddressOfIndex(const std::vector<AddressTableEntry>& table, int32_t index);    // kNoAddress

}  // namespace xhlink
