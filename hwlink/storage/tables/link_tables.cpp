/*
 * Holds the parameter-to-address tables of the builds and the functions that select, copy and
 * search them, with two conversions from plain values to device integers. ReadAddressTable turns a
 * raw table into a vector without its end entry, and both lookups search such a vector from the
 * front.
 */
#include "link_tables.h"

#include <climits>
#include <cmath>

namespace xhlink {

// Ordered by address, not by index (19 comes first), so an entry has to be searched for and cannot
// be reached by position.
const AddressTableEntry kStripAddressTable[] = {
    {19, 28}, {0, 29},  {1, 30},  {2, 31},  {3, 32},  {4, 33},  {5, 34},  {6, 35},
    {7, 36},  {8, 37},  {9, 38},  {20, 39}, {18, 40}, {10, 41}, {11, 42}, {12, 43},
    {13, 44}, {14, 45}, {15, 46}, {16, 47}, {17, 48}, {21, kStripBypassAddress},
    {kAddressTableEnd, 0}};

const AddressTableEntry kReverbAddressTable[] = {
    {0, 51}, {4, 52}, {1, 53}, {5, 54},  {6, 55}, {3, 56},  {7, 57},
    {8, 58}, {2, 59}, {10, 60}, {9, 61}, {11, 49}, {kAddressTableEnd, 0}};

// The four amp tables share address 87 but give it different indexes: 11 here, 8 for drive and
// lead, 7 for crunch.
const AddressTableEntry kCleanAddressTable[] = {
    {7, 89}, {0, 90}, {2, 94},  {3, 93},  {4, 92},   {5, 95},  {1, 91},
    {6, 97}, {8, 102}, {9, 103}, {10, 104}, {11, 87}, {kAddressTableEnd, 0}};

const AddressTableEntry kDriveAddressTable[] = {
    {0, 143}, {1, 144}, {3, 148}, {4, 147}, {5, 146}, {6, 149}, {2, 150}, {7, 151}, {8, 87},
    {kAddressTableEnd, 0}};

const AddressTableEntry kLeadAddressTable[] = {
    {0, 125}, {1, 126}, {3, 130}, {4, 129}, {5, 128}, {6, 131}, {2, 132}, {7, 133}, {8, 87},
    {kAddressTableEnd, 0}};

const AddressTableEntry kCrunchAddressTable[] = {
    {0, 107}, {1, 108}, {2, 112}, {3, 111}, {4, 110}, {5, 113}, {6, 115}, {7, 87},
    {kAddressTableEnd, 0}};

int32_t ReverbPluginKind(ReverbType type) {
    return 2 + int32_t(type);
}

int32_t AmpPluginKind(AmpKind kind) {
    return 5 + int32_t(kind);
}

const AddressTableEntry* AmpAddressTable(AmpKind kind) {
    switch (kind) {
        case kAmpClean: return kCleanAddressTable;
        case kAmpCrunch: return kCrunchAddressTable;
        case kAmpLead: return kLeadAddressTable;
        case kAmpDrive: return kDriveAddressTable;
    }
    return kCleanAddressTable;
}

int32_t DeviceValue(double plain) {
    // Tested first because NaN fails both range checks below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(plain)) return 0;
    const double v = std::round(plain);
    if (v <= double(INT32_MIN)) return INT32_MIN;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(v);
}

// 3.9 gives 3 and -3.9 gives -3, where DeviceValue gives 4 and -4.
int32_t TruncatedDeviceValue(double plain) {
    if (std::isnan(plain)) return 0;
    if (plain <= double(INT32_MIN)) return INT32_MIN;
    if (plain >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(plain);
}

std::vector<AddressTableEntry> ReadAddressTable(const AddressTableEntry* table) {
    std::vector<AddressTableEntry> entries;
    for (const AddressTableEntry* e = table; e && e->index != kAddressTableEnd; ++e) entries.push_back(*e);
    return entries;
}

int32_t IndexOfAddress(const std::vector<AddressTableEntry>& table, uint16_t address) {
    for (const AddressTableEntry& e : table)
        if (e.address == address) return e.index;
    // Cannot be mistaken for a real entry, since ReadAddressTable stops at this index.
    return kAddressTableEnd;
}

uint16_t AddressOfIndex(const std::vector<AddressTableEntry>& table, int32_t index) {
    for (const AddressTableEntry& e : table)
        if (e.index == index) return e.address;
    return kNoAddress;
}

}  // namespace xhlink
