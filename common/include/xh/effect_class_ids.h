// The one table of effect class ids. The workstation plug-ins, the mixer's effect modules,
// the host extension's hosted slots and the preset files all name an effect by its row here.
//
// A class id is 32 hex digits: "51504E" ("QPN") for a processor or "515045" ("QPE") for a
// controller, the four-character id (first character in the highest byte), then one byte for
// each of the first nine characters of the name, lower-cased ("00" past its end). The
// processor texts below are worked out from that rule; the plug-ins derive the same ids from
// the id and their own name, so a plug-in name need only agree in its first nine characters.
#pragma once

#include <cstdint>

#include "xh/ids.h"

namespace xh::ids::effects {

struct EffectClassRow {
    uint32_t uniqueId;            // four characters, first in the highest byte
    char uniqueIdText[5];
    const char* name;             // its first nine characters end the class id
    const char* processorIdText;  // 32 hex digits
};

// Rows in the host extension's order.
enum EffectRow : int {
    kHallRow = 0,
    kRoomRow,
    kPlateRow,
    kStripMonoRow,
    kStripStereoRow,
    kCleanRow,
    kCrunchRow,
    kLeadRow,
    kDriveRow,
    kEffectRowCount
};

inline constexpr EffectClassRow kEffectClasses[kEffectRowCount] = {
    // "64vh" 36 34 76 68; "sorvo hal" 73 6F 72 76 6F 20 68 61 6C
    {0x36347668u, "64vh", "Sorvo Hall", "51504E36347668736F72766F2068616C"},
    // "64vr" 36 34 76 72; "sorvo roo" 73 6F 72 76 6F 20 72 6F 6F
    {0x36347672u, "64vr", "Sorvo Room", "51504E36347672736F72766F20726F6F"},
    // "64vp" 36 34 76 70; "sorvo pla" 73 6F 72 76 6F 20 70 6C 61
    {0x36347670u, "64vp", "Sorvo Plate", "51504E36347670736F72766F20706C61"},
    // "cstM" 63 73 74 4D; "xh ch str" 78 68 20 63 68 20 73 74 72
    {0x6373744Du, "cstM", "XH Ch Strip [m]", "51504E6373744D786820636820737472"},
    // "cstS" 63 73 74 53; the same nine characters
    {0x63737453u, "cstS", "XH Ch Strip [s]", "51504E63737453786820636820737472"},
    // "dg01" 64 67 30 31; "tubeline " 74 75 62 65 6C 69 6E 65 20
    {0x64673031u, "dg01", "Tubeline - CLEAN", "51504E64673031747562656C696E6520"},
    {0x64673032u, "dg02", "Tubeline - CRUNCH", "51504E64673032747562656C696E6520"},
    {0x64673033u, "dg03", "Tubeline - LEAD", "51504E64673033747562656C696E6520"},
    {0x64673034u, "dg04", "Tubeline - DRIVE", "51504E64673034747562656C696E6520"},
};

namespace detail {
constexpr uint32_t HexDigits(const char* text, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[i];
        v = v << 4 | uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
}
constexpr GuidValue FromDigits(const char* text) {
    GuidValue g{HexDigits(text, 8), uint16_t(HexDigits(text + 8, 4)), uint16_t(HexDigits(text + 12, 4)), {}};
    for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(HexDigits(text + 16 + 2 * i, 2));
    return g;
}
}  // namespace detail

// The row's processor class id in the GUID layout of its digits.
constexpr GuidValue ProcessorClassId(EffectRow row) {
    return detail::FromDigits(kEffectClasses[row].processorIdText);
}

// The controller class id: "QPE" in place of "QPN", otherwise the same.
constexpr GuidValue ControllerClassId(EffectRow row) {
    GuidValue g = ProcessorClassId(row);
    g.data1 = (g.data1 & 0xFFFF00FFu) | uint32_t('E') << 8;
    return g;
}

}  // namespace xh::ids::effects
