// The channel-strip, reverb and amp storages of the interface-model builds on fake device
// memory.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "amp_model.h"
#include "chstrip_parameters.h"
#include "sreverb_params.h"
#include "storage_test_support.h"
#include "zchannel_striplinkedstorage.h"
#include "zsreverblinkedstorage.h"
#include "ztubelinelinkedstorage.h"
#include "xhclient/elements.h"

using namespace hwlink_test;
using namespace Kestrafin::Link;
using devparam::AddressTableEntry;
using enum xh::client::Element;

namespace {

// No morph-data library in these tests.
constexpr const char* kNoLibrary = "hwlink-tests-no-such-folder";

// Initialize runs in the constructor body, so each test starts with a storage that already has its
// parameters and programs, before a memory is bound. deviceText lets a test choose the text the
// display code has to parse.
struct Strip : ZChannel_StripLinkedStorage {
    explicit Strip(bool stereo) : ZChannel_StripLinkedStorage(stereo, kNoLibrary) {
        Initialize(chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount, chstrip::kDefinitionCount);
    }
    // A device text to stand in for the service's, when not empty.
    int32_t narrowText(const char16_t* text, char* buffer, int32_t length) override {
        // A substituted text still passes through the base class's narrowing with the caller's
        // buffer and length, so only the source of the characters changes.
        return ZChannel_StripLinkedStorage::narrowText(deviceText.empty() ? text : deviceText.c_str(), buffer, length);
    }
    std::u16string deviceText;
};

// The element numbers of SetValue lines, in order.
std::vector<int> WrittenElements(IXHQuorvel* memory) {
    std::vector<int> elements;
    // "SetValue " is nine characters long, so substr(9) starts at the element number and stoi
    // stops at the blank after it. Repeated writes stay in the list: nine morph points of element
    // 66 give nine entries of 66.
    for (const std::string& line : Log(memory))
        if (line.rfind("SetValue ", 0) == 0) elements.push_back(std::stoi(line.substr(9)));
    return elements;
}

TEST(StripLinkedStorage, PrivateMemoryDescribesTheBuild) {
    for (bool stereo : {false, true}) {
        auto memory = NewMemory();
        Strip s(stereo);
        EXPECT_EQ(s.getPluginKind(), stereo ? 1 : 0);
        s.setAuxMemoryApi(memory.p);
        // Binding the private memory writes the build's own mono or stereo setting into it. The
        // constructor argument reaches the device element without any call from the test.
        EXPECT_EQ(Read(memory.p, FxStereoLinkOnf, 0), stereo ? 1 : 0);
        EXPECT_EQ(s.getMemoryApi(), memory.p);
        // Mapped parameters came from the device: Drive (29) starts at 100 of 0..200.
        EXPECT_FLOAT_EQ(s.GetPlainValue(0), 100.0f);
        // One device step in normalized terms is 1 / (maximum - minimum), so the range 0..200
        // gives 1/200.
        EXPECT_FLOAT_EQ(s.GetStepSize(0), 1.0f / 200.0f);
        EXPECT_EQ(s.indexToAddress(21), 164);
        EXPECT_EQ(s.addressToIndex(39), 20);
        char text[32];
        // The length leaves out the terminator: 31 characters fit in the 32 bytes. The other text
        // calls on the storages count the same way.
        s.GetValueText(21, 1.0f, text, 31);
        EXPECT_STREQ(text, "On");
        s.setAuxMemoryApi(nullptr);
    }
}

TEST(StripLinkedStorage, ObserversAlsoSeeTheMorphName) {
    auto memory = NewMemory();
    Strip s(false);
    s.setAuxMemoryApi(memory.p);
    MemObserver o;
    s.addMemoryObserver(&o);
    // The fourth argument is the position inside the name, so this sets the character at position
    // 3 of channel 0. The observer was registered with the storage, not with the memory, yet it
    // must hear this element as well as the strip's own element 41 below.
    memory->SetValue(MorphSystemName, 0, 'K', 3, 0, true);
    memory->SetValue(FxEqHsvFreq, 0, 70, 0, 0, true);
    EXPECT_EQ(o.Count(65), 1u);
    EXPECT_EQ(o.Count(41), 1u);
    s.removeMemoryObserver(&o);
    // MemObserver starts at one reference, its own. Back at 1 means that each reference taken
    // while it was registered has been released; a higher number would be one left behind.
    EXPECT_EQ(o.refs, 1u);  // every advice taken back
    memory->SetValue(MorphSystemName, 0, 'L', 3, 0, true);
    EXPECT_EQ(o.Count(65), 1u);
    s.setAuxMemoryApi(nullptr);
}

// Values inside every morph element's range: minimum + point (knee: point mod 3).
int32_t PointValue(int p, int k) {
    // k counts from element 66, the first morph element. Point 4 gives 57 + 4 = 61 for k = 0, but
    // 4 % 3 = 1 for the knee at k = 3, whose values here stay within 0..2.
    static const int32_t minimum[17] = {57, 24, 0, 0, 0, 0, 4, 0, 0, 60, 0, 4, 0, 0, 4, 0, 0};
    return k == 3 ? p % 3 : minimum[k] + p;
}

// Builds a block that writeMorphBlock accepts: the signature at byte 0, the four-byte id at byte
// 16, then nine points from byte 32, 40 bytes apart. Each point uses 34 bytes for its 17 values
// and leaves the other six at 0. The last value ends at byte 385, well inside the 512.
std::vector<uint8_t> Block() {
    std::vector<uint8_t> b(512, 0);
    std::memcpy(b.data(), "KLMD", 4);
    const uint8_t id[4] = {'M', 'D', 1, 2};
    std::memcpy(b.data() + 16, id, 4);
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 17; ++k) {
            // Values are stored high byte first. Point 1 starts at byte 72, so its first value,
            // 58, is stored as 0 and 58.
            b[size_t(32 + 40 * p + 2 * k)] = uint8_t(PointValue(p, k) >> 8);
            b[size_t(33 + 40 * p + 2 * k)] = uint8_t(PointValue(p, k));
        }
    return b;
}

TEST(StripLinkedStorage, WritesMorphBlocksToTheDevice) {
    Strip s(true);
    std::vector<uint8_t> block = Block();
    // With neither a private nor a device memory bound the result is 4, even though the block
    // itself is valid.
    EXPECT_EQ(s.writeMorphBlock("Vocal", block.data(), 512), 4);  // nothing bound

    auto privateMemory = NewMemory();
    auto device = NewMemory();
    s.setLinkVersion(1);
    s.setAuxMemoryApi(privateMemory.p);
    s.setMemoryApi(device.p, 2, 0);
    // Binding has already written to the device. Clearing the log here lets the empty check below
    // speak only for the two refused blocks.
    ClearLog(device.p);
    // The two refusals have separate results: 1 for a length other than 512, and 2 for a signature
    // that differs in one letter's case. Both must be found before the first write, because a
    // refused block may not leave the device half changed.
    EXPECT_EQ(s.writeMorphBlock("Vocal", block.data(), 511), 1);
    block[3] = 'd';
    EXPECT_EQ(s.writeMorphBlock("Vocal", block.data(), 512), 2);
    EXPECT_TRUE(Log(device.p).empty());

    block[3] = 'D';
    // ASSERT, not EXPECT: the reads that follow mean nothing if the block was not written.
    ASSERT_EQ(s.writeMorphBlock("Vocal", block.data(), 512), 0);
    // Nine points on channel 2: the channel field is 2 x 9 + point.
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 17; ++k)
            EXPECT_EQ(Read(device.p, uint16_t(66 + k), uint16_t(18 + p)), PointValue(p, k)) << p << " " << k;
    char name[256];
    // Filling the buffer with 'x' shows that the name call clears what follows the text: byte 200
    // lies far behind "Vocal" and must still come back as 0.
    std::memset(name, 'x', sizeof name);
    s.readMorphSystemName(name);
    EXPECT_STREQ(name, "Vocal");
    EXPECT_EQ(name[200], 0);
    // The id has no terminator. The array holds exactly its four bytes, so the comparison below
    // passes an explicit length.
    char id[4];
    s.readMorphSystemId(id);
    EXPECT_EQ(std::string(id, 4), std::string("MD\x01\x02", 4));
    // The name ends at its first 0, whatever follows.
    device->SetValue(MorphSystemName, 2, 0, 2, 0, true);
    s.readMorphSystemName(name);
    EXPECT_STREQ(name, "Vo");
    // Only position 2 was set to 0, and position 3 of the device name still holds the 'a' of
    // "Vocal". A 0 here shows that the rest is cleared, not copied.
    EXPECT_EQ(name[3], 0);
    // A strip value off its fresh state on channel 2; channel 1 stays fresh.
    device->SetValue(FxEqHsvFreq, 2, 70, 0, 0, true);
    EXPECT_TRUE(s.isChannelModified());
    // Moving to another channel of the same memory must not carry the changed value along;
    // otherwise channel 1 would count as modified too.
    s.setMemoryApi(device.p, 1, 0);
    EXPECT_FALSE(s.isChannelModified());
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
    // With no memory bound there is nothing to compare, and the answer is false.
    EXPECT_FALSE(s.isChannelModified());
}

TEST(StripLinkedStorage, CopiesMorphDataThenPositionThenStrip) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    Strip s(false);
    s.setAuxMemoryApi(privateMemory.p);
    privateMemory->SetValue(MorphSystemName, 0, 'Z', 0, 0, true);
    privateMemory->SetValue(MorphCompThreshOfst, 4, 150, 0, 0, true);  // morph point 4 of channel 0
    privateMemory->SetValue(FxMorphValue, 0, 60, 0, 0, true);
    privateMemory->SetValue(FxCompDrive, 0, 7, 0, 0, true);
    // The values above went to the private memory. Clearing the device's log makes it hold just
    // the writes that the next binding causes.
    ClearLog(device.p);

    s.setMemoryApi(device.p, 1, 0);
    // The expected order is 256 name positions, 17 morph elements with nine points each, element
    // 39, then the other 20 elements from 28 to 48. That makes 256 + 153 + 1 + 20 = 430 writes,
    // and comparing whole lists also catches a missing, doubled or misplaced one.
    std::vector<int> expected(256, 65);
    for (int e = 66; e <= 82; ++e) expected.insert(expected.end(), 9, e);
    expected.push_back(39);
    for (int e = 28; e <= 48; ++e)
        if (e != 39) expected.push_back(e);
    EXPECT_EQ(WrittenElements(device.p), expected);
    EXPECT_EQ(Read(device.p, MorphSystemName, 1, 0), 'Z');
    EXPECT_EQ(Read(device.p, MorphCompThreshOfst, 13), 150);  // point 4 of channel 1: 1 x 9 + 4
    EXPECT_EQ(Read(device.p, FxMorphValue, 1), 60);
    EXPECT_EQ(Read(device.p, FxCompDrive, 1), 7);

    // With useStored and a connected source the stored image is read, not the live 7.
    s.setMemoryApi(nullptr, 0, 0);
    // Seeded with the live value, so the ASSERT_NE below also fails if the call leaves the
    // variable untouched. The later copy can tell the two images apart only while they differ.
    int32_t stored = 7;
    ASSERT_EQ(privateMemory->GetDefaultValue(FxCompDrive, 0, &stored, 0), S_OK);
    ASSERT_NE(stored, 7);
    // useStored is 1 here, but the private memory has not been connected yet, so the copy falls
    // back to its live values.
    s.setMemoryApi(device.p, 3, 1);
    EXPECT_EQ(Read(device.p, FxCompDrive, 3), 7);  // not connected: the live image
    s.setMemoryApi(nullptr, 0, 0);
    // Connecting the source is the one condition that changes between the copy to channel 3 and
    // the copy to channel 2 below.
    ASSERT_EQ(privateMemory->Connect(), S_OK);
    int32_t storedPoint = 150;
    ASSERT_EQ(privateMemory->GetDefaultValue(MorphCompThreshOfst, 4, &storedPoint, 0), S_OK);
    ASSERT_NE(storedPoint, 150);
    s.setMemoryApi(device.p, 2, 1);
    EXPECT_EQ(Read(device.p, FxCompDrive, 2), stored);
    // The morph points follow the same choice of image as the strip values. Point 4 of channel 2
    // is at channel field 22.
    EXPECT_EQ(Read(device.p, MorphCompThreshOfst, 2 * 9 + 4), storedPoint);
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
}

TEST(StripLinkedStorage, DisplayNumbersOfFrequenciesAndRatio) {
    auto memory = NewMemory();
    Strip s(false);
    s.setAuxMemoryApi(memory.p);
    // Element 54's value 42 reads "2.5k", value 3 "28"; the ratio's 120 reads U+221E.
    const AddressTableEntry table[] = {
        {0, FxRevHpf}, {7, FxRevHpf}, {10, FxRevHpf}, {3, FxCompRatio}, {4, FxCompRatio}, {-2, 0}};
    // Indices 0, 7 and 10 all lead to element 54, so they receive the same device text and only
    // the index decides how it is read.
    s.setAddressTable(table);
    EXPECT_DOUBLE_EQ(s.displayNumber(7, 42), 2500.0);
    EXPECT_DOUBLE_EQ(s.displayNumber(10, 42), 2500.0);
    // A text that can't be used as a number for this index gives back the raw value that was
    // passed in, here 42. The same fallback gives 120 for index 4 below.
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 42), 42.0);  // the drive is no frequency
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 3), 28.0);
    EXPECT_DOUBLE_EQ(s.displayNumber(3, 120), 3000.0);
    EXPECT_DOUBLE_EQ(s.displayNumber(4, 120), 120.0);

    // Only the four frequencies scale by 1000, only with a lower-case "k"; only the ratio
    // draws "INF" as 3000.
    const AddressTableEntry all[] = {{0, FxRevHpf},  {3, FxRevHpf},  {4, FxRevHpf},  {7, FxRevHpf},
                                     {10, FxRevHpf}, {12, FxRevHpf}, {15, FxRevHpf}, {-2, 0}};
    s.setAddressTable(all);
    struct Case {
        const char16_t* text;
        int32_t index;
        double number;
    };
    // The expected 42 is the raw value from the loop's call, so it marks each text that was
    // refused. "2.5kHz" is refused even for a frequency index, because more than a single "k"
    // follows the number.
    const Case cases[] = {
        {u"2.5k", 7, 2500.0}, {u"2.5k", 10, 2500.0}, {u"2.5k", 12, 2500.0}, {u"2.5k", 15, 2500.0},
        {u"2.5k", 0, 42.0},   {u"2.5k", 3, 42.0},    {u"2.5K", 7, 42.0},    {u"2.5K", 15, 42.0},
        {u"1.20", 12, 1.2},   {u"\u221E", 3, 3000.0}, {u"\u221E", 4, 42.0}, {u"2.5kHz", 7, 42.0},
    };
    for (const Case& c : cases) {
        // The replacement text makes the result independent of what the fake device would show for
        // 42.
        s.deviceText = c.text;
        EXPECT_DOUBLE_EQ(s.displayNumber(c.index, 42), c.number) << c.index;
    }
    s.deviceText.clear();
    s.setAuxMemoryApi(nullptr);
}

TEST(StripLinkedStorage, MetersFollowTheChannel) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    Strip s(true);
    s.setLinkVersion(1);
    s.setAuxMemoryApi(privateMemory.p);
    ASSERT_EQ(s.getMeterDefinitions().size(), 3u);
    EXPECT_STREQ(s.getMeterDefinitions()[0].name, "Compressor GR");
    EXPECT_STREQ(s.getMeterDefinitions()[2].name, "Equalizer VU R");
    EXPECT_STREQ(s.getMeterDefinitions()[1].unit, "dB");
    s.setMemoryApi(device.p, 3, 0);
    EXPECT_EQ(s.meterSource(0), 22);
    EXPECT_EQ(s.meterSource(1), 28);
    EXPECT_EQ(s.meterSource(2), 30);
    // Channel 4 lies past the last channel with meters, and each of the three meters then answers
    // 0xFFFF instead of an index into the meter frame.
    s.setMemoryApi(device.p, 4, 0);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(s.meterSource(m), 0xFFFF);
    char text[16];
    s.meterText(1, 1733.0, text, 15);
    EXPECT_STREQ(text, "-63");
    s.meterText(0, 8189.0, text, 15);
    EXPECT_STREQ(text, "-0.333");
    // The gain reduction meter does not clamp this value to 1. 8292 is 8192 + 100, and the result
    // is 100 / 8191.
    EXPECT_FLOAT_EQ(s.meterToNormalized(0, 8292.0), 100.0f / 8191.0f);
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
}

// A storage base of another build: only a memory and an int channel.
class OtherBase : public ZParameterStorageBase {
public:
    // The device storage template is built on these two accessors, and the channel is an int here.
    // The base keeps a plain pointer without taking a reference, so the test's MemoryRef has to
    // outlive its use.
    IXHQuorvel* getMemoryApi() { return memory; }
    int getChannel() { return channel; }
    IXHQuorvel* memory = nullptr;
    int channel = 0;
};

TEST(StripDeviceStorage, BuildsOnAnotherBase) {
    auto memory = NewMemory();
    chstrip::ChStripDeviceStorage<OtherBase> s(kNoLibrary);
    ASSERT_NE(s.GetMorphDataManager(), nullptr);
    // The manager knows its owner by the base-class pointer, hence the cast: the address of the
    // whole object need not be the same as that of its base part.
    EXPECT_EQ(s.GetMorphDataManager()->GetOwner(), static_cast<ZParameterStorageBase*>(&s));
    std::vector<uint8_t> block = Block();
    EXPECT_EQ(s.writeMorphBlock("Pad", block.data(), 512), 4);
    s.memory = memory.p;
    s.channel = 1;
    ASSERT_EQ(s.writeMorphBlock("Pad", block.data(), 512), 0);
    // Channel 1, point 8 is channel field 9 + 8 = 17. Offset 16 has minimum 0, so the value there
    // is 8.
    EXPECT_EQ(Read(memory.p, MorphEqPeqGain, 9 + 8), PointValue(8, 16));
    char name[256];
    s.readMorphSystemName(name);
    EXPECT_STREQ(name, "Pad");
}

struct Reverb : ZSReverbLinkedStorage {
    explicit Reverb(devparam::ReverbType type) : ZSReverbLinkedStorage(type) {
        // The reverb types share one parameter table of 12 entries; only the program table is
        // chosen by type.
        Initialize(sreverb::kParameterTable, sreverb::ProgramTable(int16_t(type)), sreverb::kProgramCount, 12);
    }
    int32_t narrowText(const char16_t* text, char* buffer, int32_t length) override {
        return ZSReverbLinkedStorage::narrowText(deviceText.empty() ? text : deviceText.c_str(), buffer, length);
    }
    std::u16string deviceText;
};

TEST(ReverbLinkedStorage, PrivateMemoryHoldsTheBuildsType) {
    const struct {
        devparam::ReverbType type;
        int32_t kind;
    } cases[] = {{devparam::kReverbHall, 2}, {devparam::kReverbRoom, 3}, {devparam::kReverbPlate, 4}};
    for (const auto& c : cases) {
        auto memory = NewMemory();
        Reverb s(c.type);
        EXPECT_EQ(s.getPluginKind(), c.kind);
        s.setAuxMemoryApi(memory.p);
        // As with the strip's stereo setting, binding writes the build's type into the private
        // memory, so the device side agrees with the plugin kind.
        EXPECT_EQ(Read(memory.p, FxRevType, 0), int32_t(c.type));
        EXPECT_EQ(s.getChannel(), 0);
        EXPECT_EQ(s.getMeterDefinitions().size(), 0u);
        EXPECT_EQ(s.Logic().GetSavedZoom(), 4);
        // The reverb editor finds the saved zoom, auto-zoom and parameter box here.
        EXPECT_EQ(sreverb::ReverbLogicOf(&s), &s.Logic());
        s.setAuxMemoryApi(nullptr);
    }
}

TEST(ReverbLinkedStorage, DeviceTextsWithUnits) {
    auto memory = NewMemory();
    Reverb s(devparam::kReverbRoom);
    s.setAuxMemoryApi(memory.p);
    struct Case {
        int32_t index;
        float value;
        const char* text;
    };
    // Initial delay 53: 0.1 + 15 x 199.9 / 127 = 23.71 -> "23.7"; balance 60: value 1 is
    // "0.0"; high-pass 54: value 42 is "2.5k"; diffusion 52 has no table: "7"; bypass 49.
    const Case cases[] = {
        {1, 15.0f, "23.7ms"}, {10, 1.0f, "0.0%"}, {5, 42.0f, "2.5kHz"}, {6, 42.0f, "2.5kHz"},
        {4, 7.0f, "7"},       {11, 1.0f, "On"},
    };
    for (const Case& c : cases) {
        char text[64] = {};
        s.GetValueText(c.index, c.value, text, 63);
        EXPECT_STREQ(text, c.text) << c.index;
    }
    char small[5];
    // The array starts uninitialised, so strlen gives 4 only if the cut text is still closed with
    // a 0 at small[4].
    s.GetValueText(1, 15.0f, small, 4);  // room for 4 bytes and the terminator: cut
    EXPECT_EQ(std::strlen(small), 4u);
    s.setAuxMemoryApi(nullptr);
}

TEST(ReverbLinkedStorage, UnknownIndexGivesTheEmptyText) {
    Reverb s(devparam::kReverbHall);  // no device memory: the plain tables answer
    char text[16];
    // With the buffer filled with 'x', the empty result shows that an unknown index still writes a
    // terminator and does not leave the buffer as it was.
    std::memset(text, 'x', sizeof text);
    s.GetValueText(99, 1.0f, text, 15);
    EXPECT_STREQ(text, "");
}

TEST(ReverbLinkedStorage, UnitOfEveryParameter) {
    auto memory = NewMemory();
    Reverb s(devparam::kReverbHall);
    s.setAuxMemoryApi(memory.p);
    // The minimum of each parameter's element, with the device text "24", then "50".
    const char* const units[12] = {"s", "ms", "", "", "", "Hz", "Hz", "", "", "Hz", "%", ""};
    for (int32_t index = 0; index < 12; ++index) {
        // A fixed number as the device text separates the unit from the value: whatever follows
        // "24" was added by the storage for that index.
        s.deviceText = u"24";
        char text[32] = {};
        s.GetValueText(index, s.GetMinimum(index), text, 31);
        EXPECT_EQ(std::string(text), std::string("24") + units[index]) << index;
    }
    s.deviceText = u"50";
    char text[32] = {};
    // The value passed is 1 but the text says "50", so the percentage has to come from the device
    // text and not from the number.
    s.GetValueText(10, 1.0f, text, 31);
    EXPECT_STREQ(text, "50%");
    s.setAuxMemoryApi(nullptr);
}

TEST(ReverbLinkedStorage, CopiesTheTypeFirst) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    Reverb s(devparam::kReverbHall);
    s.setAuxMemoryApi(privateMemory.p);
    privateMemory->SetValue(FxRevType, 0, 2, 0, 0, true);
    privateMemory->SetValue(FxRevIniDly, 0, 40, 0, 0, true);
    privateMemory->SetValue(FxRevBypass, 0, 1, 0, 0, true);
    ClearLog(device.p);
    s.setMemoryApi(device.p, 0, 0);
    // Element 50, the type, goes first and is not repeated in its numeric place; the other twelve
    // follow in rising order.
    const std::vector<int> expected = {50, 49, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};
    EXPECT_EQ(WrittenElements(device.p), expected);
    EXPECT_EQ(Read(device.p, FxRevType, 0), 2);
    EXPECT_EQ(Read(device.p, FxRevIniDly, 0), 40);
    EXPECT_EQ(Read(device.p, FxRevBypass, 0), 1);

    // With useStored and a connected source every element comes from the stored image.
    s.setMemoryApi(nullptr, 0, 0);
    ASSERT_EQ(privateMemory->Connect(), S_OK);
    // Starts at the live 40 for the same reason as in the strip's copy test: an untouched variable
    // or equal images would make the check below prove nothing.
    int32_t storedDelay = 40;
    ASSERT_EQ(privateMemory->GetDefaultValue(FxRevIniDly, 0, &storedDelay, 0), S_OK);
    ASSERT_NE(storedDelay, 40);
    s.setMemoryApi(device.p, 0, 1);
    EXPECT_EQ(Read(device.p, FxRevIniDly, 0), storedDelay);
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
}

TEST(AmpLinkedStorage, KindsTablesAndMeters) {
    struct Case {
        ampsim::AmpModel model;
        int32_t kind;
        size_t entries;
        uint16_t firstAddress;
    };
    const Case cases[] = {{ampsim::kAmpClean, 5, 12, 89},
                          {ampsim::kAmpCrunch, 6, 8, 107},
                          {ampsim::kAmpLead, 7, 9, 125},
                          {ampsim::kAmpDrive, 8, 9, 143}};
    for (const Case& c : cases) {
        std::unique_ptr<ZTubelineLinkedStorage> s;
        switch (c.model) {
            case ampsim::kAmpClean: s = std::make_unique<ZTubelineCleanLinkedStorage>(); break;
            case ampsim::kAmpCrunch: s = std::make_unique<ZTubelineCrunchLinkedStorage>(); break;
            case ampsim::kAmpLead: s = std::make_unique<ZTubelineLeadLinkedStorage>(); break;
            default: s = std::make_unique<ZTubelineDriveLinkedStorage>(); break;
        }
        // Unlike the test structs for strip and reverb, the amp storages get their parameters from
        // this call, which has to come before any check on them.
        ampsim::DefineAmpStorage(c.model, *s);
        EXPECT_EQ(s->getPluginKind(), c.kind);
        EXPECT_EQ(s->getAddressTable().size(), c.entries);
        EXPECT_EQ(s->getAddressTable().front().address, c.firstAddress);
        EXPECT_EQ(s->getAddressTable().back().address, 87);  // the shared bypass last
        ASSERT_EQ(s->getMeterDefinitions().size(), 4u);
        EXPECT_STREQ(s->getMeterDefinitions()[3].name, "Output R");
        const uint16_t sources[] = {32, 34, 36, 38, 0xFFFF};
        // The loop runs one past the four meters on purpose: index 4 must give 0xFFFF.
        for (int m = 0; m < 5; ++m) EXPECT_EQ(s->meterSource(m), sources[m]);
        EXPECT_FLOAT_EQ(s->meterToNormalized(0, 1732.0), 0.0f);
        EXPECT_FLOAT_EQ(s->meterToNormalized(1, 8191.0), 1.0f);
        EXPECT_FLOAT_EQ(s->meterToPlain(2, 1.0), 8191.0f);
        // The scale is not linear. The midpoint of 1732 and 8191 would be 4961.5, but the position
        // 0.5 stands for 6429.
        EXPECT_FLOAT_EQ(s->meterToPlain(3, 0.5), 6429.0f);
        char text[8];
        s->meterValueText(0, 0.5, text, 7);
        EXPECT_STREQ(text, "-18");
    }
}

TEST(AmpLinkedStorage, ParametersComeFromTheModelsElements) {
    auto memory = NewMemory();
    ZTubelineCleanLinkedStorage s;
    ampsim::DefineAmpStorage(ampsim::kAmpClean, s);
    // Written before the binding, so the value 80 found below must have been fetched by
    // setAuxMemoryApi itself.
    memory->SetValue(GtrFxCleanBlend, 0, 80, 0, 0, true);  // blend, parameter 7
    s.setAuxMemoryApi(memory.p);
    EXPECT_FLOAT_EQ(s.GetMaximum(7), 100.0f);
    EXPECT_NEAR(s.GetPlainValue(7), 80.0f, 1e-3);
    EXPECT_NEAR(s.GetPlainValue(0), 19.0f, 1e-3);  // volume 90 starts at 19
    EXPECT_NEAR(s.GetDefaultPlainValue(6), 64.0f, 1e-3);  // output 97 starts at 64
    s.setAuxMemoryApi(nullptr);
}


// Every linked storage with its product's parameters, bound to a fresh private memory.
struct Build {
    const char* name;
    // Makes a new storage on each call, so no state passes from one build to the next. The common
    // base type lets one loop test all the products.
    std::function<std::unique_ptr<ZFervParameterStorage>()> make;
};

// The storage class and the model are given separately and nothing here checks that they belong
// together, so each table entry must pair them correctly.
template <class S>
std::unique_ptr<ZFervParameterStorage> Amp(ampsim::AmpModel model) {
    auto s = std::make_unique<S>();
    ampsim::DefineAmpStorage(model, *s);
    return s;
}

const Build kBuilds[] = {
    {"mono strip", [] { return std::make_unique<Strip>(false); }},
    {"stereo strip", [] { return std::make_unique<Strip>(true); }},
    {"Hall", [] { return std::make_unique<Reverb>(devparam::kReverbHall); }},
    {"Room", [] { return std::make_unique<Reverb>(devparam::kReverbRoom); }},
    {"Plate", [] { return std::make_unique<Reverb>(devparam::kReverbPlate); }},
    {"CLEAN", [] { return Amp<ZTubelineCleanLinkedStorage>(ampsim::kAmpClean); }},
    {"CRUNCH", [] { return Amp<ZTubelineCrunchLinkedStorage>(ampsim::kAmpCrunch); }},
    {"LEAD", [] { return Amp<ZTubelineLeadLinkedStorage>(ampsim::kAmpLead); }},
    {"DRIVE", [] { return Amp<ZTubelineDriveLinkedStorage>(ampsim::kAmpDrive); }},
};

std::string Text(const std::function<void(char*, int32_t)>& write) {
    // One byte more than the length passed on, and zero-filled, so a full 256 characters still end
    // in a terminator.
    char text[257] = {};
    write(text, 256);
    return text;
}

// The device's own text of a value, narrowed, without any unit.
std::string DeviceText(IXHQuorvel* memory, uint16_t address, int32_t value) {
    // The memory object allocates the wide text and the caller has to free it, which is done as
    // soon as the text is narrowed. A failed call gives the empty string.
    char16_t* wide = nullptr;
    if (memory->GetValueText(address, 0, value, &wide) != S_OK || !wide) return "";
    char text[256] = {};
    devparam::NarrowDeviceText(wide, text, 256);
    xhplat::TaskMemFree(wide);
    return text;
}

TEST(LinkedStorages, EveryDeviceValueComesBackAsItself) {
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        auto memory = NewMemory();
        std::unique_ptr<ZFervParameterStorage> s = build.make();
        s->setAuxMemoryApi(memory.p);
        int checked = 0;
        for (const AddressTableEntry& e : s->getAddressTable()) {
            // Skips entries that have no device element or no parameter behind them; the calls
            // below need both.
            if (e.address >= devparam::kFirstNonDeviceAddress || e.index >= s->GetNumParameters()) continue;
            int32_t minimum = 0, maximum = 0, isSigned = 0;
            ASSERT_EQ(memory->GetElementInfo(e.address, &minimum, &maximum, &isSigned), S_OK);
            for (int32_t v = minimum; v <= maximum; ++v) {
                memory->SetValue(e.address, 0, v, 0, 0, true);
                // Reads the value back instead of trusting v, so the checks compare with what the
                // device actually holds.
                const int32_t device = Read(memory.p, e.address, 0);
                s->readAddress(e.address);
                const int32_t i = e.index;
                SCOPED_TRACE(testing::Message() << "element " << e.address << " value " << device);
                // Exact equality is intended: a whole device value must survive the trip to
                // normalized and back without rounding to a neighbouring step.
                ASSERT_EQ(s->GetPlainValue(i), float(device));
                ASSERT_EQ(s->NormalizedToPlain(i, s->GetNormalizedValue(i)), float(device));
                const std::string text = Text([&](char* b, int32_t n) { s->GetValueText(i, float(device), b, n); });
                // Only the start has to match, because the storage may add a unit, as in "23.7"
                // and "23.7ms".
                ASSERT_EQ(text.rfind(DeviceText(memory.p, e.address, device), 0), 0u) << text;
                // The plain, current and normalized routes to a text must agree, or a host and an
                // editor could show different texts for one setting.
                ASSERT_EQ(Text([&](char* b, int32_t n) { s->GetPlainValueText(i, b, n); }), text);
                const float normalized = s->GetNormalizedValue(i);
                ASSERT_EQ(Text([&](char* b, int32_t n) { s->GetNormalizedValueText(i, normalized, b, n); }), text);
                ASSERT_EQ(s->currentDisplayNumber(i), s->displayNumber(i, device));
                ++checked;
            }
        }
        // Fails if the filter above skipped every entry, in which case the loop would pass without
        // testing anything.
        EXPECT_GT(checked, 0);
        s->setAuxMemoryApi(nullptr);
    }
}

TEST(ReverbLinkedStorage, TimesAndLowFrequencyShowTheDevicesStep) {
    // Reverb Time (element 51) and Low Frequency (61), read from the device: the texts the
    // device shows for 15 and 16, not those of the step below.
    auto memory = NewMemory();
    Reverb s(devparam::kReverbRoom);
    s.setAuxMemoryApi(memory.p);
    memory->SetValue(FxRevTime, 0, 15, 0, 0, true);
    memory->SetValue(FxRevLowFreq, 0, 16, 0, 0, true);
    // Fetches both changed elements into the storage before its current values are asked for.
    s.readAllValues();
    EXPECT_EQ(Text([&](char* b, int32_t n) { s.GetPlainValueText(0, b, n); }), "1.56s");
    EXPECT_EQ(Text([&](char* b, int32_t n) { s.GetPlainValueText(9, b, n); }), "125Hz");
    // The display number is the same device text without the unit: "1.56s" gives 1.56.
    EXPECT_DOUBLE_EQ(s.currentDisplayNumber(0), 1.56);
    EXPECT_DOUBLE_EQ(s.currentDisplayNumber(9), 125.0);
    s.setAuxMemoryApi(nullptr);
}

}  // namespace
