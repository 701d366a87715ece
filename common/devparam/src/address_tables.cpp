/*
 * Pairs the parameter indices of the strip, the reverb and each amp model with device memory
 * addresses. AmpAddressTable picks the table of an amp kind, ReadAddressTable copies a table up to
 * its end entry, and IndexOfAddress and AddressOfIndex search such a copy in either direction.
 */
#include "devparam/address_tables.h"

namespace devparam {

using enum xh::client::Element;

// Rows follow the address order, not the index order: index 19 stands first. A row's position
// therefore says nothing about its index, and lookups have to search.
const AddressTableEntry kStripAddressTable[] = {
    {19, FxCompBypass}, {0, FxCompDrive}, {1, FxCompAttack}, {2, FxCompRelease}, {3, FxCompRatio},
    {4, FxCompKnee}, {5, FxCompThreshOfst}, {6, FxCompMakeupOfst}, {7, FxCompScFreq}, {8, FxCompScGain},
    {9, FxCompScQual}, {20, FxMorphValue}, {18, FxEqBypass}, {10, FxEqHsvFreq}, {11, FxEqHsvGain},
    {12, FxEqMidFreq}, {13, FxEqMidGain}, {14, FxEqMidQual}, {15, FxEqLsvFreq}, {16, FxEqLsvGain},
    {17, FxEqPeqGain}, {21, kStripBypassAddress}, {kAddressTableEnd, 0}};

const AddressTableEntry kReverbAddressTable[] = {
    {0, FxRevTime}, {4, FxRevDiff}, {1, FxRevIniDly}, {5, FxRevHpf}, {6, FxRevLpf}, {3, FxSorvoRoomSize},
    {7, FxRevHighRatio}, {8, FxRevLowRatio}, {2, FxRevDecay}, {10, FxRevBal}, {9, FxRevLowFreq},
    {11, FxRevBypass}, {kAddressTableEnd, 0}};

// GtrFxBypass appears in all four amp tables under different indices: 11 here, 8 for drive and
// lead, 7 for crunch. An address gives the right index only with the table of the amp in use.
const AddressTableEntry kCleanAddressTable[] = {
    {7, GtrFxCleanBlend}, {0, GtrFxCleanVolume}, {2, GtrFxCleanTreble}, {3, GtrFxCleanMiddle},
    {4, GtrFxCleanBass}, {5, GtrFxCleanHiTreble}, {1, GtrFxCleanDistortion}, {6, GtrFxCleanOutput},
    {8, GtrFxCleanChorus}, {9, GtrFxCleanVibSpeed}, {10, GtrFxCleanVibDepth}, {11, GtrFxBypass},
    {kAddressTableEnd, 0}};

const AddressTableEntry kDriveAddressTable[] = {
    {0, GtrFxDriveType}, {1, GtrFxDriveGain}, {3, GtrFxDriveTreble}, {4, GtrFxDriveMiddle},
    {5, GtrFxDriveBass}, {6, GtrFxDrivePresence}, {2, GtrFxDriveMaster}, {7, GtrFxDriveOutput},
    {8, GtrFxBypass}, {kAddressTableEnd, 0}};

const AddressTableEntry kLeadAddressTable[] = {
    {0, GtrFxLeadSensitivity}, {1, GtrFxLeadPreAmp}, {3, GtrFxLeadTreble}, {4, GtrFxLeadMiddle},
    {5, GtrFxLeadBass}, {6, GtrFxLeadPresence}, {2, GtrFxLeadMaster}, {7, GtrFxLeadOutput}, {8, GtrFxBypass},
    {kAddressTableEnd, 0}};

const AddressTableEntry kCrunchAddressTable[] = {
    {0, GtrFxCrunchType}, {1, GtrFxCrunchVolume}, {2, GtrFxCrunchTreble}, {3, GtrFxCrunchMiddle},
    {4, GtrFxCrunchBass}, {5, GtrFxCrunchPresence}, {6, GtrFxCrunchOutput}, {7, GtrFxBypass},
    {kAddressTableEnd, 0}};

const AddressTableEntry* AmpAddressTable(AmpKind kind) {
    switch (kind) {
        case kAmpClean: return kCleanAddressTable;
        case kAmpCrunch: return kCrunchAddressTable;
        case kAmpLead: return kLeadAddressTable;
        case kAmpDrive: return kDriveAddressTable;
        // A value that names no amp falls through to the clean table, so callers get a table in
        // every case.
        case kAmpKindCount: break;
    }
    return kCleanAddressTable;
}

std::vector<AddressTableEntry> ReadAddressTable(const AddressTableEntry* table) {
    std::vector<AddressTableEntry> entries;
    // A null table gives an empty vector. Each table must close with kAddressTableEnd, or this
    // loop runs past its last row.
    for (const AddressTableEntry* e = table; e && e->index != kAddressTableEnd; ++e) entries.push_back(*e);
    return entries;
}

int32_t IndexOfAddress(const std::vector<AddressTableEntry>& table, uint16_t address) {
    for (const AddressTableEntry& e : table)
        if (e.address == address) return e.index;
    // The end marker doubles as "not found"; ReadAddressTable never copies a row that carries it.
    return kAddressTableEnd;
}

uint16_t AddressOfIndex(const std::vector<AddressTableEntry>& table, int32_t index) {
    for (const AddressTableEntry& e : table)
        if (e.index == index) return e.address;
    return kNoAddress;
}

}  // namespace devparam
