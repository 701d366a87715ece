// Address tables of the effects' storages (parameter index -> device memory address, in
// table order, ended by index kAddressTableEnd).
// Addresses from kFirstNonDeviceAddress up are no device elements.
#pragma once

#include <cstdint>
#include <vector>

#include "devparam/effect_kinds.h"
#include "xhclient/elements.h"

namespace devparam {

struct AddressTableEntry {
    int32_t index;
    uint16_t address;
};

inline constexpr int32_t kAddressTableEnd = -2;
inline constexpr uint16_t kNoAddress = 0xFFFF;
inline constexpr uint16_t kFirstNonDeviceAddress = xh::client::kElementCount;
// The channel strip's combined bypass: a parameter without device element.
inline constexpr uint16_t kStripBypassAddress = kFirstNonDeviceAddress + 1;

extern const AddressTableEntry kStripAddressTable[];
extern const AddressTableEntry kReverbAddressTable[];
extern const AddressTableEntry kCleanAddressTable[];
extern const AddressTableEntry kCrunchAddressTable[];
extern const AddressTableEntry kLeadAddressTable[];
extern const AddressTableEntry kDriveAddressTable[];

const AddressTableEntry* AmpAddressTable(AmpKind kind);

// Lookups of the storages' address tables. A table is read up to, not including, its first
// entry of index kAddressTableEnd (a null table is empty); both lookups take the first match.
std::vector<AddressTableEntry> ReadAddressTable(const AddressTableEntry* table);
int32_t IndexOfAddress(const std::vector<AddressTableEntry>& table, uint16_t address);  // kAddressTableEnd
uint16_t AddressOfIndex(const std::vector<AddressTableEntry>& table, int32_t index);    // kNoAddress

}  // namespace devparam
