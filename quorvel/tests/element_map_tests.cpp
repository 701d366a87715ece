/*
 * Pins the layout of the device memory: which bytes an element instance occupies, what its
 * descriptor says, and what a fresh image contains. An address comes from an element number, an
 * instance (called channel even where it means a strip or a morph row) and an array position, with
 * -1 for anything out of range. The descriptor's group sets how many instances there are, and its
 * array field how many positions. The coverage test checks the whole map at once, while the tables
 * of literal rows catch errors that would still tile the image without a gap.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "quorvel/element_map.h"
#include "quorvel/element_table.h"
#include "quorvel/image.h"
#include "quorvel/memory_model.h"

using namespace xh::quorvel;

namespace {

// Bytes that no element owns: one in front of the strip blocks, three in each 32-byte strip block
// and two in each 26-byte morph row. Byte 13 of strip 0, for example, is 68 + 13 = 81, just before
// the two-byte FxCompScGain at 82.
std::set<uint32_t> SpareBytes() {
    std::set<uint32_t> spare = {67};
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t b : {13u, 19u, 23u}) spare.insert(68 + s * 32 + b);
    // Four strips of nine rows each give 36 rows, stored one after another from byte 1338.
    for (uint32_t r = 0; r < 36; ++r)
        for (uint32_t b : {9u, 17u}) spare.insert(1338 + r * 26 + b);
    return spare;
}

}  // namespace

// Every byte of the image belongs to exactly one element instance, except the spare bytes
// of the layout; this catches any offset, width, group or array count out of place.
TEST(ElementMap, CoversTheImageExactlyOnce) {
    ASSERT_EQ(ElementMap().size(), 163u);
    // Holds the element number that claimed each byte; -1 means not claimed yet.
    std::vector<int> owner(kImageSize, -1);
    for (const ElementDescriptor& d : ElementMap()) {
        for (uint16_t c = 0; c < d.instances(); ++c) {
            for (uint16_t i = 0; i < d.count(); ++i) {
                const int32_t place = ResolveAddress(d.element, c, i);
                // Has to stop the test on failure, since a negative place would index outside the
                // vector below.
                ASSERT_GE(place, 0) << d.name;
                for (uint32_t b = 0; b < d.width; ++b) {
                    ASSERT_EQ(owner[place + b], -1)
                        << d.name << " overlaps element " << owner[place + b];
                    owner[place + b] = d.element;
                }
            }
        }
    }
    const std::set<uint32_t> spare = SpareBytes();
    // Checks both directions: a byte without an owner must be listed as spare, and a listed spare
    // byte must have no owner.
    for (uint32_t b = 0; b < kImageSize; ++b)
        EXPECT_EQ(owner[b] < 0, spare.count(b) == 1) << "byte " << b;
}

// Compares sample descriptors field by field with literal values, covering all seven groups, both
// widths, signed elements and arrays.
TEST(ElementMap, RowsMatchTheTable) {
    struct Row {
        uint16_t element;
        uint8_t width, kind;
        uint16_t array;
        uint32_t group;
        int32_t update;
        uint32_t category;
        int32_t maximum, minimum, def;
        uint16_t offset;
        const char* name;
    };
    // The array column carries the number of positions below its top bit: 0x8004 is 4 for the id
    // and 0x8100 is 256 for the name, while 0 marks a plain value.
    const Row rows[] = {
        {0, 1, kUnsigned, 0, 1, -1, 0x1, 1, 0, 0, 0, "ChPairOnf"},
        {10, 1, kUnsigned, 0, 1, 0, 0x2, 127, 0, 103, 11, "ChSendMixBus1Level"},
        {12, 1, kSigned, 0, 1, 0, 0x2, 16, -16, 0, 12, "ChSendMixBus1Pan"},
        {13, 1, kUnsigned, 0, 0, 2, 0x100, 1, 0, 0, 60, "DawSendMixBus1SoloOnf"},
        {22, 1, kSigned, 0, 0, 0, 0x800, 16, -16, 0, 287, "MasterMixBus1Bal"},
        {23, 1, kUnsigned, 0, 0, 4, 0x10000, 5, 0, 0, 296, "SysFsCode"},
        {26, 1, kUnsigned, 0, 4, 0, 0x2000, 1, 0, 1, 293, "HaInputGain"},
        {27, 1, kUnsigned, 0, 2, 1, 0x200, 1, 0, 0, 68, "FxStereoLinkOnf"},
        {30, 2, kUnsigned, 0, 2, 0, 0x200, 283, 57, 57, 72, "FxCompAttack"},
        {39, 1, kUnsigned, 0, 2, -1, 0x200, 120, 0, 0, 69, "FxMorphValue"},
        {50, 1, kUnsigned, 0, 0, -1, 0x400, 2, 0, 0, 197, "FxRevType"},
        {56, 1, kUnsigned, 0, 0, 0, 0x400, 31, 0, 29, 203, "FxSorvoRoomSize"},
        {64, 1, kSigned, 0x8004, 6, 0, 0x40000, 255, 0, 0, 298, "MorphSystemId"},
        {65, 1, kSigned, 0x8100, 6, 0, 0x40000, 255, 0, 0, 302, "MorphSystemName"},
        {82, 2, kUnsigned, 0, 5, 0, 0x20000, 360, 0, 180, 1362, "MorphEqPeqGain"},
        {86, 1, kUnsigned, 0, 0, 0, 0x1000, 1, 0, 0, 291, "PatchLoopbackMode"},
        {88, 1, kUnsigned, 0, 3, -1, 0x4000, 3, 0, 0, 212, "GtrFxType"},
        {124, 1, kUnsigned, 0, 3, 0, 0x4000, 64, 34, 64, 248, "GtrFxnCrunchHidMaxOut"},
        {143, 1, kUnsigned, 0, 3, 0, 0x4000, 5, 0, 3, 267, "GtrFxDriveType"},
        {162, 1, kUnsigned, 0, 1, 0, 0x1, 1, 0, 0, 8, "ChGtrFxInsPostPatch"},
    };
    for (const Row& r : rows) {
        // The map is indexed by element number, so the first check below also proves that the
        // entry stands at its own place.
        const ElementDescriptor& d = ElementMap()[r.element];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(d.element, r.element);
        EXPECT_EQ(d.width, r.width);
        EXPECT_EQ(d.kind, r.kind);
        EXPECT_EQ(d.array, r.array);
        EXPECT_EQ(d.group, r.group);
        EXPECT_EQ(d.dependentUpdate, r.update);
        EXPECT_EQ(d.category, r.category);
        EXPECT_EQ(d.maximum, r.maximum);
        EXPECT_EQ(d.minimum, r.minimum);
        EXPECT_EQ(d.defaultValue, r.def);
        EXPECT_EQ(d.offset, r.offset);
        // Converted to a string so that the characters are compared, not the two pointers.
        EXPECT_EQ(std::string(d.name), r.name);
    }
}

// Pending flags must not be shared between instances. All are cleared, all are raised, and then
// each is taken once; taking clears the flag, so two instances on one flag would bring the count
// below 877.
TEST(ElementMap, EveryInstanceHasItsOwnPendingFlag) {
    // Group 1: 15 elements (0-12, 161, 162) x 4 = 60; group 2: 22 (27-48) x 4 = 88;
    // group 3: 74 (87-160) x 1 = 74; group 4: 2 x 2 = 4; group 5: 17 (66-82) x 36 = 612;
    // group 6: 2 x 4 = 8; group 0: the other 163 - 132 = 31 x 1 = 31. 877 in all.
    static_assert(kElementInstanceCount == 877);

    MemoryModel m;
    // Starts from a known state, whatever flags a new model may carry.
    for (const ElementDescriptor& d : ElementMap())
        for (uint16_t c = 0; c < d.instances(); ++c) m.TakePending(d.element, c);
    for (const ElementDescriptor& d : ElementMap())
        for (uint16_t c = 0; c < d.instances(); ++c) m.RaisePending(d.element, c);
    std::size_t taken = 0;
    for (const ElementDescriptor& d : ElementMap())
        for (uint16_t c = 0; c < d.instances(); ++c) taken += m.TakePending(d.element, c) ? 1 : 0;
    EXPECT_EQ(taken, 877u);  // a shared flag would be taken once for two instances
    EXPECT_FALSE(m.IsPending(FxRevTime, 1));  // beyond the group: no flag at all
}

// Scans the whole map, so an element that gains or loses a selector, a sign or a second byte fails
// here even if it has no row in the table test.
TEST(ElementMap, SelectorsAndSignedElements) {
    std::set<uint16_t> own, solo, rate, isSigned, wide;
    for (const ElementDescriptor& d : ElementMap()) {
        if (d.dependentUpdate == kUpdateOwnRule) own.insert(d.element);
        if (d.dependentUpdate == kUpdateSolo) solo.insert(d.element);
        if (d.dependentUpdate == kUpdateSampleRate) rate.insert(d.element);
        if (d.isSigned()) isSigned.insert(d.element);
        if (d.width == 2) wide.insert(d.element);
    }
    EXPECT_EQ(own, (std::set<uint16_t>{0, 1, 39, 50, 88}));
    EXPECT_EQ(solo, (std::set<uint16_t>{7, 8, 13, 14, 24}));
    EXPECT_EQ(rate, (std::set<uint16_t>{23}));
    EXPECT_EQ(isSigned, (std::set<uint16_t>{12, 16, 19, 22, 64, 65}));
    EXPECT_EQ(wide, (std::set<uint16_t>{30, 31, 37, 42, 44, 47, 48, 66, 67, 73, 76, 78, 81, 82}));
}

// Walks the edges of the ranges: the last valid instance or position, and the first one beyond it.
TEST(ElementMap, AddressResolution) {
    struct Case { uint16_t element, channel, index; int32_t place; };
    // Place is offset + instance * block size + position. The last name byte is 302 + 3 * 260 +
    // 255 = 1337, right before the morph rows; HaInputGain on channel 1 is 293 + 2 = 295, as its
    // group's two elements alternate.
    const Case cases[] = {
        {MorphSystemName, 3, 255, 1337},
        {MorphSystemName, 3, 256, -1},
        {MorphSystemId, 0, 4, -1},
        {HaInputGain, 1, 0, 295},
        {HaP48VOnf, 1, 0, 294},
        {HaP48VOnf, 2, 0, -1},
        {SysFsCode, 0, 0, 296},
        {SysFsCode, 1, 0, -1},
        {SysFsCode, 0, 1, -1},  // not an array
        {ChSendFxBusLevel, 3, 0, 59},
        {MorphEqPeqGain, 35, 0, 1338 + 35 * 26 + 24},
        {MorphEqPeqGain, 36, 0, -1},
        {FxEqPeqGain, 3, 0, 68 + 3 * 32 + 30},
        {163, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAddress(c.element, c.channel, c.index), c.place)
            << c.element << "/" << c.channel << "/" << c.index;
}

// A startup image is more than the map's defaults: strip values that depend on morphing come from
// morph row 0, and each strip gets an id, a name and its nine rows.
TEST(Image, StartupContents) {
    const DeviceMemoryImage image = MakeStartupImage();
    for (uint16_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(ReadValue(image, FxCompAttack, s), 184);  // morph row 0, not the map's 57
        EXPECT_EQ(ReadValue(image, FxCompScGain, s), 133);
        EXPECT_EQ(ReadValue(image, FxEqLsvFreq, s), 32);
        EXPECT_EQ(ReadValue(image, FxCompDrive, s), 100);
        EXPECT_EQ(ReadValue(image, FxMorphValue, s), 0);
        EXPECT_EQ(ReadValue(image, FxStereoLinkOnf, s), 0);
        // Each strip has 260 bytes of text: 4 for the id at 298, then 256 for the name at 302.
        const char* id = reinterpret_cast<const char*>(image.bytes.data()) + 298 + s * 260;
        // The id has no terminating zero, so its length is given; the name is read up to its zero.
        EXPECT_EQ(std::string(id, 4), "0001");
        EXPECT_EQ(std::string(id + 4), "01 Basic");
        // Byte 259 of the block is name position 255, the last one, and stays zero.
        EXPECT_EQ(image.bytes[298 + s * 260 + 259], 0);
        // Rows of every strip are the nine default rows.
        EXPECT_EQ(ReadValue(image, MorphCompAttack, s * 9 + 7), 135);
        EXPECT_EQ(ReadValue(image, MorphEqLsvFreq, s * 9 + 8), 11);
        EXPECT_EQ(ReadValue(image, MorphEqHsvGain, s * 9 + 4), 260);
    }
    EXPECT_EQ(ElementMap()[FxCompAttack].defaultValue, 57);
    EXPECT_EQ(ReadValue(image, ChSendMixBus1Level, 2), 103);
    EXPECT_EQ(ReadValue(image, GtrFxDriveType, 0), 3);
    EXPECT_EQ(ReadValue(image, FxRevLpf, 0), 50);
    EXPECT_EQ(image.bytes[67], 0);  // spare
}

TEST(Image, ReadsSignExtendedAndLittleEndian) {
    DeviceMemoryImage image;
    // Byte 565. 0xE9 is 233 unsigned, and 233 - 256 = -23 once the sign is extended.
    image.bytes[302 + 260 * 1 + 3] = 0xE9;  // name character of strip 1
    image.bytes[12] = 0xF0;                 // pan of channel 0: -16
    image.bytes[82] = 0x68;                 // side-chain gain of strip 0: 0x0168 = 360
    // The high byte comes second: 1 * 256 + 0x68 (104) = 360.
    image.bytes[83] = 0x01;
    EXPECT_EQ(ReadValue(image, MorphSystemName, 1, 3), -23);
    EXPECT_EQ(ReadValue(image, ChSendMixBus1Pan, 0), -16);
    EXPECT_EQ(ReadValue(image, FxCompScGain, 0), 360);
    EXPECT_EQ(ReadValue(image, MorphSystemName, 1, 256), std::nullopt);
}
