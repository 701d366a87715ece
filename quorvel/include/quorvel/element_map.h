// The element map: where every device value lives in the memory image, how wide and how
// signed it is, its range and default. Constant data; safe to read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace xh::quorvel {

inline constexpr std::size_t kImageSize = 2274;
inline constexpr uint16_t kElementCount = 163;
// Channel value that addresses every instance of an element's group.
inline constexpr uint16_t kAllChannels = 0xFFFF;

enum Element : uint16_t {
    ChPairOnf = 0,
    ChFaderLinkOnf = 1,
    ChPhaseOnf = 2,
    ChHpfOnf = 3,
    ChHpfFreq = 4,
    ChFxInsPrePatch = 5,
    ChFxInsPostPatch = 6,
    ChSendMixBus1SoloOnf = 7,
    ChSendMixBus1Onf = 8,
    ChSendFxBusOnf = 9,
    ChSendMixBus1Level = 10,
    ChSendFxBusLevel = 11,
    ChSendMixBus1Pan = 12,
    DawSendMixBus1SoloOnf = 13,
    DawSendMixBus1Onf = 14,
    DawSendMixBus1Level = 15,
    DawSendMixBus1Bal = 16,
    DawSendFxBusOnf = 17,
    DawSendFxBusLevel = 18,
    DawSendFxBusBal = 19,
    MasterMixBus1Onf = 20,
    MasterMixBus1Level = 21,
    MasterMixBus1Bal = 22,
    SysFsCode = 23,
    SysSoloOnf = 24,
    HaP48VOnf = 25,
    HaInputGain = 26,
    FxStereoLinkOnf = 27,
    FxCompBypass = 28,
    FxCompDrive = 29,
    FxCompAttack = 30,
    FxCompRelease = 31,
    FxCompRatio = 32,
    FxCompKnee = 33,
    FxCompThreshOfst = 34,
    FxCompMakeupOfst = 35,
    FxCompScFreq = 36,
    FxCompScGain = 37,
    FxCompScQual = 38,
    FxMorphValue = 39,
    FxEqBypass = 40,
    FxEqHsvFreq = 41,
    FxEqHsvGain = 42,
    FxEqMidFreq = 43,
    FxEqMidGain = 44,
    FxEqMidQual = 45,
    FxEqLsvFreq = 46,
    FxEqLsvGain = 47,
    FxEqPeqGain = 48,
    FxRevBypass = 49,
    FxRevType = 50,
    FxRevTime = 51,
    FxRevDiff = 52,
    FxRevIniDly = 53,
    FxRevHpf = 54,
    FxRevLpf = 55,
    FxSorvoRoomSize = 56,
    FxRevHighRatio = 57,
    FxRevLowRatio = 58,
    FxRevDecay = 59,
    FxRevBal = 60,
    FxRevLowFreq = 61,
    FxRevMixBus1Onf = 62,
    FxRevBus1Level = 63,
    MorphSystemId = 64,
    MorphSystemName = 65,
    MorphCompAttack = 66,
    MorphCompRelease = 67,
    MorphCompRatio = 68,
    MorphCompKnee = 69,
    MorphCompThreshOfst = 70,
    MorphCompMakeupOfst = 71,
    MorphCompScFreq = 72,
    MorphCompScGain = 73,
    MorphCompScQual = 74,
    MorphEqHsvFreq = 75,
    MorphEqHsvGain = 76,
    MorphEqMidFreq = 77,
    MorphEqMidGain = 78,
    MorphEqMidQual = 79,
    MorphEqLsvFreq = 80,
    MorphEqLsvGain = 81,
    MorphEqPeqGain = 82,
    PatchDawMeter = 83,
    PatchMasterMeter = 84,
    PatchFxSend = 85,
    PatchLoopbackMode = 86,
    GtrFxBypass = 87,
    GtrFxType = 88,
    GtrFxCleanBlend = 89,
    GtrFxCleanVolume = 90,
    GtrFxCleanDistortion = 91,
    GtrFxCleanBass = 92,
    GtrFxCleanMiddle = 93,
    GtrFxCleanTreble = 94,
    GtrFxCleanHiTreble = 95,
    GtrFxCleanUserParam07 = 96,
    GtrFxCleanOutput = 97,
    GtrFxCleanUserParam09 = 98,
    GtrFxCleanSpType = 99,
    GtrFxCleanSpAir = 100,
    GtrFxCleanMicPosition = 101,
    GtrFxCleanChorus = 102,
    GtrFxCleanVibSpeed = 103,
    GtrFxCleanVibDepth = 104,
    GtrFxCleanHidInput = 105,
    GtrFxCleanHidMaxOut = 106,
    GtrFxCrunchType = 107,
    GtrFxCrunchVolume = 108,
    GtrFxCrunchUserParam02 = 109,
    GtrFxCrunchBass = 110,
    GtrFxCrunchMiddle = 111,
    GtrFxCrunchTreble = 112,
    GtrFxCrunchPresence = 113,
    GtrFxCrunchUserParam07 = 114,
    GtrFxCrunchOutput = 115,
    GtrFxCrunchUserParam09 = 116,
    GtrFxCrunchSpType = 117,
    GtrFxCrunchSpAir = 118,
    GtrFxCrunchMicPosition = 119,
    GtrFxCrunchUserParam13 = 120,
    GtrFxCrunchUserParam14 = 121,
    GtrFxCrunchUserParam15 = 122,
    GtrFxCrunchHidInput = 123,
    GtrFxnCrunchHidMaxOut = 124,
    GtrFxLeadSensitivity = 125,
    GtrFxLeadPreAmp = 126,
    GtrFxLeadUserParam02 = 127,
    GtrFxLeadBass = 128,
    GtrFxLeadMiddle = 129,
    GtrFxLeadTreble = 130,
    GtrFxLeadPresence = 131,
    GtrFxLeadMaster = 132,
    GtrFxLeadOutput = 133,
    GtrFxLeadUserParam09 = 134,
    GtrFxLeadSpType = 135,
    GtrFxLeadSpAir = 136,
    GtrFxLeadMicPosition = 137,
    GtrFxLeadUserParam13 = 138,
    GtrFxLeadUserParam14 = 139,
    GtrFxLeadUserParam15 = 140,
    GtrFxLeadHidInput = 141,
    GtrFxLeadHidMaxOut = 142,
    GtrFxDriveType = 143,
    GtrFxDriveGain = 144,
    GtrFxDriveUserParam02 = 145,
    GtrFxDriveBass = 146,
    GtrFxDriveMiddle = 147,
    GtrFxDriveTreble = 148,
    GtrFxDrivePresence = 149,
    GtrFxDriveMaster = 150,
    GtrFxDriveOutput = 151,
    GtrFxDriveUserParam09 = 152,
    GtrFxDriveSpType = 153,
    GtrFxDriveSpAir = 154,
    GtrFxDriveMicPosition = 155,
    GtrFxDriveUserParam13 = 156,
    GtrFxDriveUserParam14 = 157,
    GtrFxDriveUserParam15 = 158,
    GtrFxDriveHidInput = 159,
    GtrFxDriveHidMaxOut = 160,
    ChGtrFxInsPrePatch = 161,
    ChGtrFxInsPostPatch = 162,
};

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
