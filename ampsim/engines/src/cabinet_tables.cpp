#include "ampsim/engines/cabinet_tables.h"

#include <algorithm>

namespace ampsim {

namespace {

// No low-pass, identity sections, a 2 Hz low-cut and silent 22.04 ms taps.
constexpr CabinetEntry kNeutral = {
    0.0f, 0.0f, 1.0f, 2.0f, 0.7f, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
    22.04f, 22.04f, 150.0f, 1.0f, 0.0f};

// LEAD's default (type 1, variant 0).
constexpr CabinetEntry kLead = {
    4331.605f, 0.8f, 1.0f, 104.8163f, 2.0f,
    {0, kKindLowPass, kKindHighPass, 1, 482.544f, 0, 1, 1, 1597.04f, 0, 1.122f},
    {1, kKindLowPass, 0, 1, 5632.48f, 0, 2, 0.447f, 0, 0, 0.708f},
    12.7f, 22.6f, 150.3675f, 1.0f, 0.8f};

// CRUNCH's default (type 4, variant 0); its reflections are inverted.
constexpr CabinetEntry kCrunch = {
    5010.0f, 1.6f, 1.189f, 72.0432f, 5.5f,
    {0, kKindLowPass, kKindHighPass, 0, 4203.78f, 0, 1, 1, 300.18f, 0, 1},
    {1, kKindPeaking, 0, 0, 1199.04f, -6, 1.5f, 1, 0, 0, 0},
    14.4f, 18.7f, 150.1125f, 1.0f, -0.7f};

// DRIVE's default (type 6, variant 0); its 24.8 ms tap is the longest of the tables.
constexpr CabinetEntry kDrive = {
    5009.75f, 0.47f, 1.0f, 107.946f, 2.6f,
    {1, kKindLowPass, kKindHighPass, 1, 1302.21f, 0, 0.4f, 0.282f, 999.75f, 0.501f, 1.122f},
    {1, kKindLowPass, 0, 1, 5308.48f, 0, 2.5f, 0.676f, 0, 0, 0.603f},
    13.9f, 24.8f, 150.0525f, 1.0f, 0.7f};

// CLEAN's default (type 8, variant 0): a first-order high-pass in series with a high shelf,
// then a peaking cut.
constexpr CabinetEntry kClean = {
    4207.98f, 1.2f, 1.1f, 75.09f, 2.5f,
    {0, kKindHighPass, kKindHighShelf, 0, 120.09f, 1, 1, 1, 1802.97f, 2, 1},
    {1, kKindPeaking, 0, 0, 950.52f, -5, 1.3f, 1, 0, 0, 0},
    14.6f, 22.6f, 149.96f, 1.0f, 0.7f};

}  // namespace

// Only the models' default entries are known cabinets. The remaining rows are ours: they
// repeat the neutral entry, so a type that no model selects by default stays silent in its
// reflections instead of guessing a speaker.
const CabinetEntry kCabinetTable1[kCabinetTable1Count] = {
    kNeutral, kLead,    kNeutral, kNeutral, kNeutral, kNeutral, kNeutral, kCrunch,
    kNeutral, kNeutral, kNeutral, kDrive,   kNeutral, kNeutral, kNeutral, kClean,
    kNeutral, kNeutral, kNeutral, kNeutral, kNeutral};
const CabinetEntry kCabinetTable2[kCabinetTable2Count] = {kNeutral, kNeutral};

const CabinetEntry& SelectCabinetEntry(int32_t type, int32_t variant) {
    int32_t index = 0;
    if (type <= 0) return kCabinetTable1[0];
    if (type <= 10) {
        index = 2 * type + variant - 1;
        return index >= 0 && index < kCabinetTable1Count ? kCabinetTable1[index] : kCabinetTable1[0];
    }
    index = 2 * (type - 11) + variant;
    return index >= 0 && index < kCabinetTable2Count ? kCabinetTable2[index] : kCabinetTable1[0];
}

float MaximumCabinetDelay() {
    float longest = 0.0f;
    for (const CabinetEntry& e : kCabinetTable1) longest = std::max({longest, e.tap1Ms, e.tap2Ms});
    for (const CabinetEntry& e : kCabinetTable2) longest = std::max({longest, e.tap1Ms, e.tap2Ms});
    return static_cast<float>(double(longest) * 0.001);
}

}  // namespace ampsim
