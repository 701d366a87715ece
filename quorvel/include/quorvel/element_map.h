// The element map: where every device value lives in the memory image, how wide and how
// signed it is, its range and default. Constant data; safe to read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "xhclient/elements.h"

namespace xh::quorvel {

inline constexpr std::size_t kImageSize = 2274;
// Channel value that addresses every instance of an element's group.
inline constexpr uint16_t kAllChannels = 0xFFFF;

// The element numbers live with the client vocabulary; the service names them as its own.
using client::Element;
using enum client::Element;
using client::kElementCount;


enum Group : uint32_t {
    kGroupNone = 0,
    kGroupInputChannel = 1,
    kGroupChannelStrip = 2,
    kGroupGuitarAmp = 3,
    kGroupHeadAmp = 4,
    kGroupMorphRow = 5,
    kGroupMorphSystem = 6,
};

struct GroupInfo {
    uint16_t instances;
    uint16_t stride;
};
// Indexed by Group.
inline constexpr std::array<GroupInfo, 7> kGroups = {{
    {1, 0}, {4, 15}, {4, 32}, {1, 74}, {2, 2}, {36, 26}, {4, 260},
}};

inline constexpr uint8_t kSigned = 0;
inline constexpr uint8_t kUnsigned = 1;
inline constexpr uint16_t kArrayBit = 0x8000;

// Dependent-update selectors (the rule that runs after the element changed).
inline constexpr int32_t kUpdateOwnRule = -1;
inline constexpr int32_t kUpdateSolo = 2;
inline constexpr int32_t kUpdateSampleRate = 4;

// Category bits, used to find elements with pending notifications.
enum Category : uint32_t {
    kCatChannelSetup = 0x1,
    kCatChannelSends = 0x2,
    kCatDawReturn = 0x100,
    kCatStrip = 0x200,
    kCatReverb = 0x400,
    kCatMaster = 0x800,
    kCatPatch = 0x1000,
    kCatHeadAmp = 0x2000,
    kCatGuitarAmp = 0x4000,
    kCatSystem = 0x10000,
    kCatMorphRows = 0x20000,
    kCatMorphSystems = 0x40000,
};

struct ElementDescriptor {
    uint16_t element;
    uint8_t width;       // bytes: 1 or 2 in this map (4 is allowed)
    uint8_t kind;        // kSigned or kUnsigned
    uint16_t array;      // kArrayBit | count for array elements, else 0
    uint32_t group;
    int32_t dependentUpdate;
    uint32_t category;
    int32_t maximum;
    int32_t minimum;
    int32_t defaultValue;
    uint16_t offset;     // instance 0, index 0
    const char* name;

    bool isSigned() const { return kind == kSigned; }
    bool isArray() const { return (array & kArrayBit) != 0; }
    // Number of values of the element: the array count, or 1.
    uint16_t count() const { return isArray() ? uint16_t(array & 0x7FFF) : uint16_t(1); }
    uint16_t instances() const { return kGroups[group].instances; }
    // The value that the range check sees. Signed byte elements whose range is given as
    // 0..255 hold byte patterns (identifier and name characters): -128..-1 stand for the
    // characters 128..255, so they are checked on the stored byte.
    int64_t rangeValue(int64_t value) const {
        const bool bytePattern = kind == kSigned && width == 1 && maximum > 127;
        return bytePattern && value >= -128 && value < 0 ? value + 256 : value;
    }
    // Compared as plain numbers for both kinds: a negative value is below the minimum of an
    // unsigned element, never a huge one above its maximum.
    bool inRange(int64_t value) const {
        const int64_t v = rangeValue(value);
        return v >= minimum && v <= maximum;
    }
    uint16_t stride() const { return kGroups[group].stride; }
};

// The 163 descriptors in element order.
std::span<const ElementDescriptor, kElementCount> ElementMap();
// Null for element numbers of 163 or more.
const ElementDescriptor* FindElement(uint16_t element);

// Byte position of (element, channel, index) in the image; -1 for a bad address (element
// outside the map, channel beyond the group, index beyond the array, place outside the image).
int32_t ResolveAddress(uint16_t element, uint16_t channel, uint16_t index);

// --- Element lists ----------------------------------------------------------------------
// The 17 morphable strip parameters; entry i corresponds to morph-row element 66 + i.
inline constexpr std::array<uint16_t, 17> kMorphableStripElements = {
    FxCompAttack, FxCompRelease, FxCompRatio, FxCompKnee, FxCompThreshOfst, FxCompMakeupOfst,
    FxCompScFreq, FxCompScGain, FxCompScQual, FxEqHsvFreq, FxEqHsvGain, FxEqMidFreq,
    FxEqMidGain, FxEqMidQual, FxEqLsvFreq, FxEqLsvGain, FxEqPeqGain};
inline constexpr uint16_t kFirstMorphRowElement = MorphCompAttack;
inline constexpr uint16_t kLastMorphRowElement = MorphEqPeqGain;
// Strip parameters: elements 28-48.
inline constexpr uint16_t kFirstStripParameter = FxCompBypass;
inline constexpr uint16_t kLastStripParameter = FxEqPeqGain;
// The amp models' parameter runs (18 elements each) and the whole amp.
inline constexpr uint16_t kAmpModelFirst[4] = {GtrFxCleanBlend, GtrFxCrunchType,
                                               GtrFxLeadSensitivity, GtrFxDriveType};
inline constexpr uint16_t kAmpModelLength = 18;
inline constexpr uint16_t kFirstAmpElement = GtrFxBypass;
inline constexpr uint16_t kLastAmpElement = GtrFxDriveHidMaxOut;
// Channel elements whose observers the pair rule notifies.
inline constexpr std::array<uint16_t, 8> kPairNotifiedElements = {
    ChPairOnf, ChHpfOnf, ChHpfFreq, ChSendMixBus1SoloOnf, ChSendMixBus1Onf, ChSendFxBusOnf,
    ChSendMixBus1Level, ChSendFxBusLevel};

inline constexpr uint16_t kMorphRowsPerStrip = 9;
inline constexpr uint16_t kStripCount = 4;
inline constexpr uint16_t kInputChannelCount = 4;

// Default morph rows: the 17 morphable parameters of rows 0-8 of every strip.
extern const std::array<std::array<int32_t, 17>, kMorphRowsPerStrip> kDefaultMorphRows;

}  // namespace xh::quorvel
