// Address tables of the hardware-linked storages (parameter index -> device memory address,
// in table order, ended by index kAddressTableEnd) and the plug-in kinds of the builds.
// Addresses from kFirstNonDeviceAddress up are no device elements.
#pragma once

#include <cstdint>
#include <vector>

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


enum ReverbType : int32_t { kReverbHall = 0, kReverbRoom = 1, kReverbPlate = 2 };
enum AmpKind : int32_t { kAmpClean = 0, kAmpCrunch, kAmpLead, kAmpDrive };

extern const AddressTableEntry kStripAddressTable[];
extern const AddressTableEntry kReverbAddressTable[];
extern const AddressTableEntry kCleanAddressTable[];
extern const AddressTableEntry kCrunchAddressTable[];
extern const AddressTableEntry kLeadAddressTable[];
extern const AddressTableEntry kDriveAddressTable[];

// Plug-in kinds (getPluginKind) of the builds.
inline constexpr int32_t kKindStripMono = 0;
inline constexpr int32_t kKindStripStereo = 1;
int32_t ReverbPluginKind(ReverbType type);  // Hall 2, Room 3, Plate 4
int32_t AmpPluginKind(AmpKind kind);        // CLEAN 5, CRUNCH 6, LEAD 7, DRIVE 8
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
