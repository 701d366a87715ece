// The module storage base on fake device memory: address map and text table, ranges read
// from the device, value texts and typed texts through the service, narrowing, and device
// values carried through the normalised form.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "storage_test_support.h"
#include "xhmodules/zfervparameterstorage.h"
#include "xhclient/elements.h"

using namespace hwlink_test;
using Kestrafin::Module::AddressTableEntry;
using Kestrafin::Module::TextTableEntry;
using Kestrafin::Module::ZFervParameterStorage;
using enum xh::client::Element;

namespace {

const char* const kOffOn[] = {"Off", "On", nullptr};
// 0 FxCompDrive 0..200, 1 FxCompAttack 57..283, 2 FxCompBypass 0..1, 3 no element. Plain
// values on a float scale, so that a device value comes through the normalised form a little
// off.
const ZParameterTableEntry kParameters[4] = {
    {kZParameterContinuous, 0, 1, 0, "Drive", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    {kZParameterContinuous, 0, 1, 0, "Attack", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    {kZParameterSwitch, 0, 1, 0, "Comp", "", &kDisplayInt16Linear, kOffOn, 0, 0},
    {kZParameterContinuous, -10, 10, 0, "Free", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
};
const float kValues[4] = {};
const ZBankTableEntry kProgram[1] = {{"P", kValues}};
// The pair after {-2, 0} must not be read, so parameter 3 counts as having no element and
// FxCompRelease as unmapped.
const AddressTableEntry kMap[] = {
    {0, FxCompDrive}, {1, FxCompAttack}, {2, FxCompBypass}, {-2, 0}, {3, FxCompRelease}};

// Leaves the memory unset on purpose: some tests check what the storage does without it, and the
// others link it themselves.
class Storage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory);
        s.Initialize(kParameters, kProgram, 1, 4);
        s.setAddressMap(kMap);
    }
    std::string ValueText(int32_t index, float plain) {
        char buffer[257];
        // Filled with a visible character, so that a buffer the call never wrote cannot pass for
        // an empty text.
        std::memset(buffer, 'x', sizeof buffer);
        s.GetValueText(index, plain, buffer, 256);
        return buffer;
    }
    // The service's own text of a value, narrowed.
    std::string DeviceText(uint16_t element, int32_t value) {
        char16_t* wide = nullptr;
        if (memory->GetValueText(element, 0, value, &wide) != S_OK || !wide) return "<none>";
        char text[256];
        devparam::NarrowDeviceText(wide, text, 256);
        // The text belongs to the caller and is freed here, after it has been copied into the
        // local buffer.
        xhplat::TaskMemFree(wide);
        return text;
    }

    MemoryRef memory = NewMemory();
    ZFervParameterStorage s;
};

TEST(ModuleStorageMap, AMapStartingWithTheEndIsEmpty) {
    // The end pair carries address 29, which must not turn into a mapping either: looking up 29
    // gives -2 like the other addresses.
    const AddressTableEntry empty[] = {{-2, 29}, {0, FxCompDrive}};
    ZFervParameterStorage s;
    s.setAddressMap(kMap);
    s.setAddressMap(empty);  // replaces the earlier map
    EXPECT_TRUE(s.addressMap().empty());
    // Covers values on both sides of the 16-bit range: -1 and 70000 are refused before any lookup.
    for (int address : {-1, 0, 28, 29, 162, 65535, 70000}) EXPECT_EQ(s.addressToIndex(address), -2) << address;
    for (int index : {-2, -1, 0, 1, 3}) EXPECT_EQ(s.indexToAddress(index), -1) << index;
    s.setAddressMap(nullptr);
    EXPECT_TRUE(s.addressMap().empty());
}

TEST(ModuleStorageMap, LookupsTakeTheFirstPairAndStopAtTheEnd) {
    // Address 29 stands under two indexes and index 5 under two addresses, so the two lookups are
    // not inverses: 29 gives 4, yet 5 gives 29. Address 164 shows that the map takes a pair
    // without asking whether such an element exists.
    const AddressTableEntry map[] = {
        {4, FxCompDrive}, {5, FxCompDrive}, {5, FxCompAttack}, {6, 164}, {-2, 0}, {7, FxCompRelease}};
    ZFervParameterStorage s;
    s.setAddressMap(map);
    EXPECT_EQ(s.addressMap().size(), 4u);
    EXPECT_EQ(s.addressToIndex(29), 4);
    EXPECT_EQ(s.addressToIndex(30), 5);
    EXPECT_EQ(s.indexToAddress(5), 29);
    EXPECT_EQ(s.indexToAddress(6), 164);
    EXPECT_EQ(s.addressToIndex(31), -2);  // after the end
    // Cut to 16 bits, this address would be 29 and wrongly give index 4.
    EXPECT_EQ(s.addressToIndex(0x10000 + 29), -2);  // not taken as 16 bits
    EXPECT_EQ(s.indexToAddress(7), -1);
}

TEST(ModuleStorageMap, TextTableEndsAtANullKeyOrTextAndMatchesBytes) {
    static const char key[] = "knob.png";
    const TextTableEntry table[] = {{"back.png", ":/a/back.png"}, {"knob.png", ":/a/knob.png"},
                                    {"knob.png", ":/b/knob.png"}, {"led.png", nullptr},
                                    {"after.png", ":/a/after.png"}};
    ZFervParameterStorage s;
    s.setTextTable(table);
    // The temporary string holds the key at another address, so comparing pointers instead of
    // characters would fail here.
    EXPECT_STREQ(s.findText(std::string(key).c_str()), ":/a/knob.png");  // by content, first match
    EXPECT_STREQ(s.findText("back.png"), ":/a/back.png");
    EXPECT_EQ(s.findText("Back.png"), nullptr);
    EXPECT_EQ(s.findText("led.png"), nullptr);
    // The null text of "led.png" ends the table, so this complete pair behind it is never taken
    // in.
    EXPECT_EQ(s.findText("after.png"), nullptr);
    EXPECT_EQ(s.findText(nullptr), nullptr);
    // The end comes first here, so the table is empty, and "back.png" from the earlier table is
    // gone as well.
    const TextTableEntry nullKey[] = {{nullptr, ":/x"}, {"back.png", ":/a/back.png"}};
    s.setTextTable(nullKey);
    EXPECT_EQ(s.findText("back.png"), nullptr);
}

TEST(ModuleStorageText, NarrowsInfinityAndAlwaysTerminates) {
    ZFervParameterStorage s;
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The infinity sign becomes the three letters INF. The result counts the minus sign and those
    // letters but not the terminator.
    EXPECT_EQ(s.narrowText(u"-\u221E", buffer, 8), 4);
    EXPECT_STREQ(buffer, "-INF");
    std::memset(buffer, 'x', sizeof buffer);
    // A length of 3 leaves room for two characters and the terminator; the byte after them must
    // stay untouched.
    EXPECT_EQ(s.narrowText(u"-\u221E", buffer, 3), 2);
    EXPECT_EQ(std::string(buffer, 3), std::string("-I\0", 3));
    EXPECT_EQ(buffer[3], 'x');
    // Each unit gives its low byte.
    std::memset(buffer, 'x', sizeof buffer);
    // U+0141 keeps only 0x41, the letter A.
    s.narrowText(u"\u0141a", buffer, 8);
    EXPECT_EQ(std::string(buffer), "\x41" "a");
}

TEST_F(Storage, ReadAddressFillsRangeStepDefaultAndValue) {
    // Sets a value unlike the element's initial 100, so that the checks can tell the current value
    // from the default.
    ASSERT_EQ(memory->SetValue(FxCompDrive, 2, 150, 0, 0, true), S_OK);
    ASSERT_EQ(memory->SetValue(FxCompBypass, 2, 1, 0, 0, true), S_OK);
    s.setMemoryApi(memory.p);
    s.setChannel(2);
    // The answer is false even when the parameter has been filled, so the result says nothing
    // about success and the test looks at the stored values.
    EXPECT_FALSE(s.readAddress(29));
    EXPECT_FALSE(s.readAddress(28));
    EXPECT_FLOAT_EQ(s.GetMinimum(0), 0.0f);
    EXPECT_FLOAT_EQ(s.GetMaximum(0), 200.0f);
    // The range 0..200 has 201 values.
    EXPECT_FLOAT_EQ(s.GetStepSize(0), 1.0f / 201.0f);
    EXPECT_FLOAT_EQ(s.GetDefaultPlainValue(0), 100.0f);
    EXPECT_FLOAT_EQ(s.GetPlainValue(0), 150.0f);
    // A switch's range 0..1 gives step 1/2.
    EXPECT_FLOAT_EQ(s.GetStepSize(2), 0.5f);
    EXPECT_TRUE(s.GetSwitchValue(2));
    // The default comes from the element's initial value and stays off while the current value is
    // on.
    EXPECT_FALSE(s.GetDefaultSwitchValue(2));
}

TEST_F(Storage, ReadAddressChangesNothingWithoutMemoryOrMapping) {
    // Without memory.
    s.readAddress(29);
    EXPECT_FLOAT_EQ(s.GetMaximum(0), 1.0f);
    // Unmapped (31 lies after the map's end) and mapped past the parameter count.
    s.setMemoryApi(memory.p);
    // Parameter 3 keeps the maximum 10 of its own table entry.
    s.readAddress(31);
    EXPECT_FLOAT_EQ(s.GetMaximum(3), 10.0f);
    // Index 4 is one past the last of the four parameters, so the map finds it but readAddress
    // must refuse it.
    const AddressTableEntry beyond[] = {{4, FxCompDrive}, {-2, 0}};
    s.setAddressMap(beyond);
    s.readAddress(29);
    EXPECT_FLOAT_EQ(s.GetMaximum(0), 1.0f);
}

TEST_F(Storage, ValueTextComesFromTheServiceForTheTruncatedValue) {
    s.setMemoryApi(memory.p);
    // The test needs two different texts here; otherwise it could not tell truncating 12.7 to 12
    // from rounding it to 13.
    ASSERT_NE(DeviceText(29, 12), DeviceText(29, 13));
    EXPECT_EQ(ValueText(0, 12.7f), DeviceText(29, 12));
    EXPECT_EQ(ValueText(0, 12.0f), DeviceText(29, 12));
    // No element behind parameter 3: the decimal number, truncated toward zero.
    EXPECT_EQ(ValueText(3, -3.9f), "-3");
    // Rounding would print 8.
    EXPECT_EQ(ValueText(3, 7.99f), "7");
}

TEST_F(Storage, ValueTextWithoutMemoryIsTheFrameworks) {
    // A base storage with the same tables gives the expected text, so the test does not depend on
    // the framework's number format.
    ZParameterStorageBase plain;
    plain.Initialize(kParameters, kProgram, 1, 4);
    char expected[257];
    std::memset(expected, 'x', sizeof expected);
    plain.GetValueText(1, 12.7f, expected, 256);
    EXPECT_EQ(ValueText(1, 12.7f), expected);
}

TEST_F(Storage, TypedTextsAreParsedByTheServiceThenByTheFramework) {
    s.setMemoryApi(memory.p);
    // Takes the service's own text for 100, so that parsing must lead back to that number whatever
    // the text looks like.
    const std::string text = DeviceText(30, 100);
    float v = 0;
    EXPECT_TRUE(s.TextToValue(1, text.c_str(), v));
    EXPECT_FLOAT_EQ(v, 100.0f);
    // The service cannot read it: the framework's number parser.
    EXPECT_TRUE(s.TextToValue(3, "4.5", v));
    EXPECT_FLOAT_EQ(v, 4.5f);
    // Neither the service nor the framework can read this, so the call reports failure.
    EXPECT_FALSE(s.TextToValue(3, "abc", v));
    s.setMemoryApi(nullptr);
    EXPECT_TRUE(s.TextToValue(1, "57", v));
    // The memory was never read into parameter 1, whose table range is still 0..1, yet the typed
    // 57 comes back unchanged.
    EXPECT_FLOAT_EQ(v, 57.0f);
}

TEST_F(Storage, EveryDeviceValueComesBackThroughTheNormalisedForm) {
    s.setMemoryApi(memory.p);
    // Brings in the device ranges 0..200 and 57..283, which the loop below walks from end to end.
    // The comparison there is exact, because a mapped parameter's plain value is a whole device
    // number.
    s.readAddress(29);
    s.readAddress(30);
    for (int32_t index : {0, 1}) {
        const auto lo = int32_t(s.GetMinimum(index)), hi = int32_t(s.GetMaximum(index));
        for (int32_t v = lo; v <= hi; ++v)
            ASSERT_EQ(s.NormalizedToPlain(index, s.PlainToNormalized(index, float(v))), float(v)) << index << " " << v;
    }
    // A parameter without element keeps the framework's conversion.
    EXPECT_FLOAT_EQ(s.NormalizedToPlain(3, 0.53f), -10.0f + 0.53f * 20.0f);
}

TEST(ModuleStorageFlags, ChannelStereoAndReadiness) {
    ZFervParameterStorage s;
    EXPECT_EQ(s.getMemoryApi(), nullptr);
    EXPECT_EQ(s.getChannel(), 0);
    EXPECT_EQ(s.isStereo(), 0);
    EXPECT_TRUE(s.isReady());
    s.setChannel(3);
    s.setStereo(true);
    EXPECT_EQ(s.getChannel(), 3);
    // The getter answers with a number, so the test asks only for zero or not zero.
    EXPECT_NE(s.isStereo(), 0);
    s.setStereo(false);
    EXPECT_EQ(s.isStereo(), 0);
}

}  // namespace

TEST(ModuleStorageHooks, SettingTheMemoryTellsTheProductStorage) {
    struct Counting : ZFervParameterStorage {
        int changes = 0;
        // Counts the calls of the hook. Clearing the memory must tell the product storage too, so
        // that it learns when the device is gone; hence two changes.
        void onMemoryApiChanged() override { ++changes; }
    } s;
    MemoryRef memory = NewMemory();
    s.setMemoryApi(memory.p);
    s.setMemoryApi(nullptr);
    EXPECT_EQ(s.changes, 2);
}
