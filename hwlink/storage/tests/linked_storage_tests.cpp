// The linked storage base on fake device memory: reading parameters from the device, texts,
// writes, observers across memory switches, meters and references.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/zplugincore.h"
#include "misc/zassert.h"
#include "storage_test_support.h"
#include "zfervparameterstorage.h"
#include "xhclient/elements.h"

using namespace hwlink_test;
using Kestrafin::Link::ZFervParameterStorage;
using devparam::AddressTableEntry;
using enum xh::client::Element;

namespace {

const char* const kOffOn[] = {"Off", "On", nullptr};
const char* const kFive[] = {"a", "b", "c", "d", "e", nullptr};
// 0 continuous, 1 list, 2 switch, 3 switch without device element.
const ZParameterTableEntry kParameters[4] = {
    {kZParameterContinuous, 0, 1, 0, "Drive", "", &kDisplayInt16Linear, nullptr, 0, 0},
    {kZParameterList, 0, 4, 0.2f, "Hpf", "", &kDisplayInt16Linear, kFive, 0, 0},
    {kZParameterSwitch, 0, 1, 0, "Comp", "", &kDisplayInt16Linear, kOffOn, 0, 0},
    {kZParameterSwitch, 0, 1, 0, "Bypass", "", &kDisplayInt16Linear, kOffOn, kZParameterIsBypass, 0},
};
const float kValues[4] = {};
const ZBankTableEntry kProgram[1] = {{"P", kValues}};
// FxCompDrive 0..200 (initial 100), ChHpfFreq 0..4 (initial 2), FxCompBypass 0..1, and the
// strip's bypass address, which is no element.
const AddressTableEntry kTable[] = {
    {0, FxCompDrive}, {1, ChHpfFreq}, {2, FxCompBypass}, {3, 164}, {-2, 0}, {9, FxCompScFreq}};

// Records the arguments of copyDeviceState instead of copying. A test can then check which memory,
// channel and flag a switch used, while the values in both memories stay as the test set them.
class TestStorage : public ZFervParameterStorage {
public:
    // No memory is bound yet, so ranges and texts are those of kParameters until a test binds one.
    TestStorage() {
        Initialize(kParameters, kProgram, 1, 4);
        setAddressTable(kTable);
    }
    // Detaches before the base destructor runs; from there on virtual calls would no longer reach
    // the overrides of this class.
    ~TestStorage() override { detachAll(); }
    int32_t getPluginKind() override { return 99; }
    uint8_t copyDeviceState(IXHQuorvel* from, uint16_t fromChannel, IXHQuorvel* to, uint16_t toChannel,
                            bool useStored) override {
        copies.push_back({from, fromChannel, to, toChannel, useStored});
        return useStored;
    }
    // A device text to stand in for the service's, when not empty.
    int32_t narrowText(const char16_t* text, char* buffer, int32_t length) override {
        // The replacement still goes through the base's narrowing, so a test text is cut and has
        // its infinity sign replaced just as a device text would.
        return ZFervParameterStorage::narrowText(deviceText.empty() ? text : deviceText.c_str(), buffer, length);
    }
    std::u16string deviceText;
    struct Copy {
        IXHQuorvel* from;
        uint16_t fromChannel;
        IXHQuorvel* to;
        uint16_t toChannel;
        bool useStored;
    };
    std::vector<Copy> copies;
};

// Keeps each reported index and plain value in the order of arrival, which lets the tests check
// the reading order as well as the values.
class Listener : public ZPluginCore {
public:
    // The argument Quiet() is evaluated before the base constructor runs, so the silent hook is in
    // place for the base's check. The body runs after that check and takes the hook away again, so
    // later asserts are not swallowed.
    Listener() : ZPluginCore(Quiet()) { wmq::SetAssertHook(nullptr); }
    void SetParameter(int32_t index, float plain) override { got.emplace_back(index, plain); }
    std::vector<std::pair<int32_t, float>> got;

private:
    // The listener has no effect behind it: its constructor's check is expected.
    static ZEffect* Quiet() {
        wmq::SetAssertHook([](const char*, const char*, int32_t) {});
        return nullptr;
    }
};

// The buffer has one byte more than the length passed, because GetValueText may put its terminator
// at index len. It is zeroed first, so a call that writes nothing reads as an empty text.
std::string ValueText(ZFervParameterStorage& s, int32_t index, float plain) {
    char buffer[257];
    std::memset(buffer, 0, sizeof buffer);
    s.GetValueText(index, plain, buffer, 256);
    return buffer;
}

TEST(LinkedStorage, ReadsRangeStepDefaultAndValueFromTheDevice) {
    auto memory = NewMemory();
    ASSERT_TRUE(memory);
    // Differs from the initial value 100, so that the current value and the default can be told
    // apart below.
    ASSERT_EQ(memory->SetValue(FxCompDrive, 0, 150, 0, 0, true), S_OK);
    TestStorage s;
    Listener listener;
    s.setValueListener(&listener);  // nothing bound: nothing read
    EXPECT_TRUE(listener.got.empty());
    EXPECT_FALSE(s.isReady());

    // This first binding makes the storage ready and triggers the reading of the mapped elements.
    s.setAuxMemoryApi(memory.p);
    EXPECT_TRUE(s.isReady());
    // Continuous 0..200: step 1 / 200; list 0..4: 1 / 5; switch 0..1: 1 / 2.
    EXPECT_FLOAT_EQ(s.GetMinimum(0), 0.0f);
    // kParameters declares 0..1 for Drive, so 200 can come from the device alone.
    EXPECT_FLOAT_EQ(s.GetMaximum(0), 200.0f);
    EXPECT_FLOAT_EQ(s.GetStepSize(0), 1.0f / 200.0f);
    EXPECT_FLOAT_EQ(s.GetDefaultPlainValue(0), 100.0f);
    EXPECT_FLOAT_EQ(s.GetPlainValue(0), 150.0f);
    // A list or switch divides by its number of values, a continuous parameter by the width of its
    // range. For 0..4 that is 5 values, while 0..200 has the width 200.
    EXPECT_FLOAT_EQ(s.GetStepSize(1), 1.0f / 5.0f);
    EXPECT_FLOAT_EQ(s.GetMaximum(1), 4.0f);
    EXPECT_FLOAT_EQ(s.GetDefaultPlainValue(1), 2.0f);
    EXPECT_FLOAT_EQ(s.GetStepSize(2), 1.0f / 2.0f);
    // Table order; address 164 and the unmapped index 9 past the end are never read.
    const std::vector<std::pair<int32_t, float>> expected = {{0, 150.0f}, {1, 2.0f}, {2, 0.0f}};
    EXPECT_EQ(listener.got, expected);

    listener.got.clear();
    // Neither an address missing from the table nor a mapped address without an element is an
    // error: both return false and the listener hears nothing.
    EXPECT_FALSE(s.readAddress(FxCompScFreq));  // no table entry
    EXPECT_FALSE(s.readAddress(164));
    EXPECT_TRUE(listener.got.empty());
    // The listener was declared after the storage and is destroyed first, so the storage must let
    // go of it before the scope ends.
    s.setValueListener(nullptr);

    // PatchDawMeter's range is 0..0: the continuous parameter gets one step, not 1 / 0.
    const AddressTableEntry single[] = {{0, PatchDawMeter}, {-2, 0}};
    s.setAddressTable(single);
    s.readAddress(PatchDawMeter);
    EXPECT_FLOAT_EQ(s.GetMaximum(0), 0.0f);
    EXPECT_FLOAT_EQ(s.GetStepSize(0), 1.0f);
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, AddressTableLookups) {
    TestStorage s;
    EXPECT_EQ(s.getAddressTable().size(), 4u);  // up to the first index -2
    EXPECT_EQ(s.addressToIndex(4), 1);
    // -2 is the answer for an address that is not in the table, the same number that ends a table.
    EXPECT_EQ(s.addressToIndex(36), -2);
    EXPECT_EQ(s.indexToAddress(3), 164);
    // Index 9 is in kTable but behind the end entry, so it counts as absent.
    EXPECT_EQ(s.indexToAddress(9), 0xFFFF);
    // Key 5 appears twice to show that the first match wins. The entry with key 0 ends the table,
    // which hides key 7 behind it.
    const Kestrafin::Link::TextTableEntry texts[] = {{5, "five"}, {6, "six"}, {5, "again"}, {0, "end"}, {7, "x"}};
    s.setTextTable(texts);
    EXPECT_STREQ(s.findText(5), "five");
    EXPECT_STREQ(s.findText(6), "six");
    EXPECT_EQ(s.findText(7), nullptr);
    const Kestrafin::Link::TextTableEntry cut[] = {{1, "one"}, {2, nullptr}, {3, "three"}};
    s.setTextTable(cut);  // a null text ends the table too
    EXPECT_STREQ(s.findText(1), "one");
    EXPECT_EQ(s.findText(3), nullptr);
    // Key 5 belonged to the previous table: setting a table replaces the old one and does not add
    // to it.
    EXPECT_EQ(s.findText(5), nullptr);
    // With the end index in front the table is empty, whatever address that entry carries. The
    // lookup of index 0 shows it: were the second entry read, the result would be the address of
    // FxCompDrive.
    const AddressTableEntry empty[] = {{-2, 29}, {0, FxCompDrive}};
    s.setAddressTable(empty);
    EXPECT_EQ(s.addressToIndex(29), -2);
    EXPECT_EQ(s.indexToAddress(0), 0xFFFF);
}

TEST(LinkedStorage, OnlyMappedPlainValuesAreDeviceIntegers) {
    // Continuous 0..10 mapped to FxCompDrive, the same unmapped, and -16..16 mapped to a
    // balance element: a mapped plain value is the nearest device integer, an unmapped one
    // keeps its fraction.
    static const ZParameterTableEntry parameters[3] = {
        {kZParameterContinuous, 0, 10, 0.1f, "Mapped", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
        {kZParameterContinuous, 0, 10, 0.1f, "Free", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
        {kZParameterContinuous, -16, 16, 0.03125f, "Balance", "", &kDisplayFixed5_2Linear, nullptr, 0, 0},
    };
    static const float values[3] = {};
    static const ZBankTableEntry program[1] = {{"P", values}};
    static const AddressTableEntry table[] = {{0, FxCompDrive}, {2, DawSendMixBus1Bal}, {-2, 0}};
    // Needs no detachAll in a destructor as TestStorage has, since this storage is never bound to
    // a memory.
    struct Storage : ZFervParameterStorage {
        Storage() {
            Initialize(parameters, program, 1, 3);
            setAddressTable(table);
        }
        int32_t getPluginKind() override { return 99; }
    } s;
    // 3.7 must become 4 and 3.3 must become 3: truncating would fail the first check and rounding
    // up the second.
    EXPECT_EQ(s.NormalizedToPlain(0, 0.37f), 4.0f);   // 3.7
    EXPECT_EQ(s.NormalizedToPlain(0, 0.33f), 3.0f);   // 3.3
    EXPECT_FLOAT_EQ(s.NormalizedToPlain(1, 0.37f), 3.7f);
    // The negative pair rules out two other roundings: truncation toward zero would turn -2.6 into
    // -2, and rounding down would turn -2.4 into -3.
    EXPECT_EQ(s.NormalizedToPlain(2, 0.41875f), -3.0f);  // 32 x 0.41875 - 16 = -2.6
    EXPECT_EQ(s.NormalizedToPlain(2, 0.425f), -2.0f);    // -2.4
    s.SetNormalizedValue(1, 0.25f);
    // 0.25 of the range 0..10 is 2.5 and survives both setting and reading; a mapped parameter
    // would give 3.
    EXPECT_FLOAT_EQ(s.GetPlainValue(1), 2.5f);
}

TEST(LinkedStorage, TextsFromTheDevice) {
    TestStorage s;
    // Without memory the base's texts.
    EXPECT_EQ(ValueText(s, 2, 1.0f), "On");
    auto memory = NewMemory();
    // From here on the mapped parameters take their texts from the device, no longer from
    // kParameters.
    s.setAuxMemoryApi(memory.p);
    // FxCompDrive texts are 5 x value with two decimals: 100 -> "5.00"; 12.7 asks for 12.
    EXPECT_EQ(ValueText(s, 0, 100.0f), "5.00");
    // 12 gives 0.60, while rounding to 13 would give 0.65. Texts thus truncate the plain value,
    // unlike NormalizedToPlain, which rounds to the nearest integer.
    EXPECT_EQ(ValueText(s, 0, 12.7f), "0.60");
    // The combined bypass has no element: "On" / "Off".
    EXPECT_EQ(ValueText(s, 3, 1.0f), "On");
    EXPECT_EQ(ValueText(s, 3, 0.0f), "Off");
    // The value is truncated first and compared with 0 afterwards, so -1 stays different from 0
    // but 0.9 does not.
    EXPECT_EQ(ValueText(s, 3, -1.0f), "On");  // any value but 0
    EXPECT_EQ(ValueText(s, 3, 0.9f), "Off");  // truncated to 0
    // A value outside the element's range has no device text: its number.
    EXPECT_EQ(ValueText(s, 0, 500.0f), "500");
    // Truncated toward zero; rounding down would show -4.
    EXPECT_EQ(ValueText(s, 7, -3.9f), "-3");  // unmapped index

    float v = 0;
    // The text is looked up among the device's texts and yields the value it belongs to, not the
    // number it spells.
    EXPECT_TRUE(s.TextToValue(1, "100", v));  // ChHpfFreq "40".."120": "100" is 3
    EXPECT_FLOAT_EQ(v, 3.0f);
    // 12.5 lies outside the switch's range 0..1 and is still returned unchanged: parsing does not
    // hold the number to the range.
    EXPECT_TRUE(s.TextToValue(3, "12.5", v));  // no element: the base's parser
    EXPECT_FLOAT_EQ(v, 12.5f);
    EXPECT_FALSE(s.TextToValue(3, "abc", v));
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, DisplayNumbers) {
    TestStorage s;
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 42), 42.0);  // no memory: the device value
    auto memory = NewMemory();
    s.setAuxMemoryApi(memory.p);
    // Replaces the table while the memory is bound, so parameters 0 to 2 now stand for other
    // elements than in kTable.
    const AddressTableEntry table[] = {{0, FxCompScFreq}, {1, FxCompDrive}, {2, GtrFxType}, {-2, 0}};
    s.setAddressTable(table);
    // FxCompScFreq: value 76 is "1.25k", 88 "2.50k", 52 "315.0" (the R40 series from 16 Hz).
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 76), 1250.0);
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 88), 2500.0);
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 52), 315.0);
    EXPECT_DOUBLE_EQ(s.displayNumber(1, 3), 0.15);  // "0.15"
    EXPECT_DOUBLE_EQ(s.displayNumber(2, 1), 1.0);   // "Crunch" is no number: the value
    EXPECT_DOUBLE_EQ(s.displayNumber(0, 500), 500.0);  // no text
    s.setAuxMemoryApi(nullptr);
}

// A suffix counts when it is the whole rest of the text. "1.20kHz" and "24 " leave more behind the
// number and therefore give the device value, as does the infinity sign, which narrows to "INF"
// and is no number.
TEST(LinkedStorage, DisplayNumberReadsTheDeviceText) {
    auto memory = NewMemory();
    TestStorage s;
    s.setAuxMemoryApi(memory.p);
    struct Case {
        const char16_t* text;
        double number;
    };
    // Device value 7 of Drive; the text decides: a number, times 1000 with "k" or "K",
    // else the value 7.
    const Case cases[] = {
        {u"1.20k", 1200.0}, {u"1.20K", 1200.0}, {u"24", 24.0},  {u"-3.5", -3.5},
        {u"1.20kHz", 7.0},  {u"24 ", 7.0},      {u"Off", 7.0},  {u"\u221E", 7.0},
    };
    for (const Case& c : cases) {
        // Stands in for the text of value 7, so the expected numbers do not depend on the texts
        // the device has for Drive.
        s.deviceText = c.text;
        EXPECT_DOUBLE_EQ(s.displayNumber(0, 7), c.number) << std::string(c.text, c.text + 3);
    }
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, AddressesFrom163AreNeitherReadNorAdvised) {
    auto memory = NewMemory();
    TestStorage s;
    // Maps one real element and both addresses behind the elements; a read of either would add a
    // second entry to the listener's list.
    const AddressTableEntry table[] = {{0, FxCompDrive}, {2, 163}, {3, 164}, {-2, 0}};
    s.setAddressTable(table);
    Listener listener;
    s.setValueListener(&listener);
    s.setAuxMemoryApi(memory.p);
    const std::vector<std::pair<int32_t, float>> expected = {{0, 100.0f}};
    EXPECT_EQ(listener.got, expected);
    MemObserver o;
    s.addMemoryObserver(&o);
    EXPECT_EQ(o.refs, 3u);  // its own, the storage's and the advice on 29 only
    // The observer is a local declared after the storage and is destroyed before it, so it has to
    // be removed while it still exists.
    s.removeMemoryObserver(&o);
    s.setValueListener(nullptr);
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, NewPrivateMemoryWhileAttachedCopiesIntoTheAttachment) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    auto other = NewMemory();
    TestStorage s;
    s.setAuxMemoryApi(privateMemory.p);
    s.setMemoryApi(device.p, 3, 1);
    // The two bindings above recorded copies of their own; clearing them leaves what the next call
    // does.
    s.copies.clear();
    s.setAuxMemoryApi(other.p);
    // The attachment stays in place, and the state of the new private memory, kept on channel 0,
    // is copied to the attached channel 3.
    ASSERT_EQ(s.copies.size(), 1u);
    EXPECT_EQ(s.copies[0].from, other.p);
    EXPECT_EQ(s.copies[0].fromChannel, 0);
    EXPECT_EQ(s.copies[0].to, device.p);
    EXPECT_EQ(s.copies[0].toChannel, 3);
    EXPECT_FALSE(s.copies[0].useStored);
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, WritesAndReadsOnlyItsOwnChannel) {
    // The storage's channel holds other values than its neighbour: every write, read and
    // initial value must name the storage's channel.
    for (const uint16_t channel : {uint16_t(0), uint16_t(2)}) {
        SCOPED_TRACE(channel);
        const uint16_t other = channel == 0 ? 2 : 0;
        auto privateMemory = NewMemory();
        auto device = NewMemory();
        TestStorage s;
        // With link version 1 a memory switch copies no state, so the values set up on the device
        // are what the storage finds.
        s.setLinkVersion(1);
        EXPECT_EQ(s.writeDeviceValue(FxCompDrive, 1), E_FAIL);  // nothing bound
        s.setAuxMemoryApi(privateMemory.p);
        // Own and neighbouring channel get different values, so a read from the wrong one returns
        // 50 instead of 150.
        device->SetValue(FxCompDrive, channel, 150, 0, 0, true);
        device->SetValue(FxCompDrive, other, 50, 0, 0, true);
        // Every morph point of the storage's strip holds ratio 77, so its initial ratio is 77.
        for (uint16_t point = 0; point < 9; ++point)
            device->SetValue(MorphCompRatio, uint16_t(channel * 9 + point), 77, 0, 0, true);
        // The neighbour's initial ratio must differ from 77. If it were equal, reading the wrong
        // channel would pass unnoticed.
        int32_t otherRatio = 0, isSigned = 0;
        ASSERT_EQ(device->GetInitialValue(FxCompRatio, other, &otherRatio, &isSigned), S_OK);
        ASSERT_NE(otherRatio, 77);
        s.setMemoryApi(device.p, channel, 0);

        EXPECT_FLOAT_EQ(s.GetPlainValue(0), 150.0f);
        EXPECT_EQ(s.readDeviceValue(FxCompDrive), 150);
        // The initial value of this element depends on the channel, so it shows whether
        // readInitialValue passes the storage's channel on.
        EXPECT_EQ(s.readInitialValue(FxCompRatio), 77);
        EXPECT_EQ(s.readInitialValue(ChHpfFreq), 2);
        const AddressTableEntry ratio[] = {{0, FxCompRatio}, {-2, 0}};
        s.setAddressTable(ratio);
        s.readAddress(FxCompRatio);
        EXPECT_FLOAT_EQ(s.GetDefaultPlainValue(0), 77.0f);

        ClearLog(device.p);
        // A write is skipped when the element already holds the value on the storage's own
        // channel. Comparing with the neighbour's 50 would wrongly skip the next write, which the
        // log check further down would reveal.
        EXPECT_EQ(s.writeDeviceValue(FxCompDrive, 150), S_OK);  // already held: nothing sent
        EXPECT_EQ(s.writeDeviceValue(FxCompDrive, 50), S_OK);   // the neighbour's value is no reason to skip
        EXPECT_EQ(s.writeDeviceValue(FxCompDrive, 120), S_OK);
        // An address without an element returns 163, which is neither S_OK nor E_FAIL, and leaves
        // no entry in the log.
        EXPECT_EQ(s.writeDeviceValue(163, 1), 163);
        EXPECT_EQ(s.writeDeviceValue(164, 1), 163);
        EXPECT_EQ(s.writeDeviceValue(200, 1), 163);
        const std::string ch = std::to_string(channel);
        EXPECT_EQ(Log(device.p),
                  (std::vector<std::string>{"SetValue 29 " + ch + " 50 0 1", "SetValue 29 " + ch + " 120 0 1"}));
        EXPECT_EQ(Read(device.p, FxCompDrive, channel), 120);
        EXPECT_EQ(Read(device.p, FxCompDrive, other), 50);
        EXPECT_EQ(s.readDeviceValue(FxCompDrive), 120);
        // Reading such an address gives 0, so the result alone does not tell a missing element
        // from an element at 0.
        EXPECT_EQ(s.readDeviceValue(164), 0);
        EXPECT_EQ(s.readDeviceValue(163), 0);

        // The first call falls back to the private memory and the second takes that away too,
        // after which reads return 0.
        s.setMemoryApi(nullptr, 0, 0);
        s.setAuxMemoryApi(nullptr);
        EXPECT_EQ(s.readDeviceValue(FxCompDrive), 0);
        EXPECT_EQ(s.readInitialValue(FxCompRatio), 0);
    }
}

TEST(LinkedStorage, NullMemoryBindsThePrivateMemoryOnChannelZero) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    TestStorage s;
    s.setAuxMemoryApi(privateMemory.p);
    // With nothing attached, the private memory becomes the current one as soon as it is set.
    EXPECT_EQ(s.getMemoryApi(), privateMemory.p);
    s.setMemoryApi(device.p, 2, 1);
    EXPECT_EQ(s.getMemoryApi(), device.p);
    EXPECT_EQ(s.getChannel(), 2);
    // Channel 5 is ignored: without a memory to attach, the storage returns to channel 0 of its
    // private memory.
    s.setMemoryApi(nullptr, 5, 0);
    EXPECT_EQ(s.getMemoryApi(), privateMemory.p);
    EXPECT_EQ(s.getChannel(), 0);
    // Link version 0: every switch copied the device state, with reserved as useStored.
    ASSERT_EQ(s.copies.size(), 3u);
    // Binding the private memory counts as a switch as well; nothing was bound before it, so its
    // source is null.
    EXPECT_EQ(s.copies[0].from, nullptr);
    EXPECT_EQ(s.copies[1].from, privateMemory.p);
    EXPECT_EQ(s.copies[1].to, device.p);
    EXPECT_EQ(s.copies[1].toChannel, 2);
    EXPECT_TRUE(s.copies[1].useStored);
    // Switching back copies in the other direction, out of channel 2 of the device that is being
    // left.
    EXPECT_EQ(s.copies[2].fromChannel, 2);
    EXPECT_FALSE(s.copies[2].useStored);
    // The same memory and channel again changes nothing; link version 1 copies nothing.
    s.setMemoryApi(privateMemory.p, 7, 0);
    EXPECT_EQ(s.copies.size(), 3u);
    s.setLinkVersion(1);
    s.setMemoryApi(device.p, 1, 0);
    EXPECT_EQ(s.copies.size(), 3u);
    // A new private memory while attached elsewhere leaves the attachment.
    auto other = NewMemory();
    // Contrast with link version 0, where replacing the private memory under an attachment copies
    // its state into the attached memory.
    s.setAuxMemoryApi(other.p);
    EXPECT_EQ(s.getAuxMemoryApi(), other.p);
    EXPECT_EQ(s.getMemoryApi(), device.p);
    EXPECT_EQ(s.getChannel(), 1);
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
    EXPECT_EQ(s.getMemoryApi(), nullptr);
}

TEST(LinkedStorage, ReferencesFollowTheBindings) {
    auto a = NewMemory();
    auto b = NewMemory();
    // The counts are taken before a storage exists, so the checks below measure the references of
    // the storage alone.
    const ULONG baseA = Refs(a.p), baseB = Refs(b.p);
    {
        TestStorage s;
        s.setAuxMemoryApi(a.p);  // private and current
        // One memory in both roles is counted twice, once as private and once as current memory.
        EXPECT_EQ(Refs(a.p), baseA + 2);
        s.setMemoryApi(b.p, 1, 0);
        // Attaching to b gives up the reference held for the current memory; the one for the
        // private memory stays.
        EXPECT_EQ(Refs(a.p), baseA + 1);
        EXPECT_EQ(Refs(b.p), baseB + 1);
    }
    // Nothing was unbound inside the block, so the destructor has to release both memories.
    EXPECT_EQ(Refs(a.p), baseA);
    EXPECT_EQ(Refs(b.p), baseB);
}

// Adding an observer does not check for duplicates: each call stores one more reference and
// advises again. Removal drops the advices of both but takes a single entry off the storage's
// list.
TEST(LinkedStorage, ObserverAddedTwiceIsAdvisedTwiceAndReleasedOnce) {
    auto memory = NewMemory();
    TestStorage s;
    s.setAuxMemoryApi(memory.p);
    MemObserver o;
    s.addMemoryObserver(&o);
    s.addMemoryObserver(&o);
    memory->SetValue(FxCompDrive, 0, 10, 0, 0, true);
    EXPECT_EQ(o.Count(29), 2u);
    // The advice covers the bound channel 0, so a change of the same element on channel 1 is not
    // reported.
    memory->SetValue(FxCompDrive, 1, 11, 0, 0, true);  // another channel
    EXPECT_EQ(o.Count(29), 2u);
    s.removeMemoryObserver(&o);
    // The storage held two references and gives back one; the memory gave back all of its.
    EXPECT_EQ(o.refs, 2u);
    memory->SetValue(FxCompDrive, 0, 12, 0, 0, true);
    // The count stays at 2 because no advice is left, even though the storage still holds one
    // reference.
    EXPECT_EQ(o.Count(29), 2u);
    // A null observer is accepted and ignored.
    s.removeMemoryObserver(nullptr);
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, MemorySwitchMovesObserversAndReReads) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    TestStorage s;
    s.setLinkVersion(1);
    s.setAuxMemoryApi(privateMemory.p);
    MemObserver o;
    MeterObserver meters;
    s.addMemoryObserver(&o);
    s.addMeterObserver(&meters);
    // Set before the attachment, so the storage can learn of 180 only by reading the new channel
    // during the switch.
    device->SetValue(FxCompDrive, 3, 180, 0, 0, true);

    s.setMemoryApi(device.p, 3, 0);
    EXPECT_FLOAT_EQ(s.GetPlainValue(0), 180.0f);  // re-read on the new channel
    // Forgets what was seen so far, so that the next check covers the old memory alone.
    o.seen.clear();
    // The old memory no longer has the observer: a change there must not arrive once the storage
    // has moved on.
    privateMemory->SetValue(FxCompDrive, 0, 1, 0, 0, true);
    EXPECT_TRUE(o.seen.empty());
    device->SetValue(FxCompBypass, 3, 1, 0, 0, true);
    ASSERT_EQ(o.seen.size(), 1u);
    EXPECT_EQ(o.seen[0].channel, 3);
    // Meter frames follow the same move: those of the memory left behind are not delivered, those
    // of the new one are.
    InjectMeters(privateMemory.p, {1, 2, 3});
    EXPECT_EQ(meters.frames, 0);
    InjectMeters(device.p, {1, 2, 3});
    EXPECT_EQ(meters.frames, 1);

    // Going back moves both observers to the private memory again. Changes and meter frames of the
    // device must then leave the counts at 1.
    s.setMemoryApi(nullptr, 0, 0);
    device->SetValue(FxCompBypass, 3, 0, 0, 0, true);
    InjectMeters(device.p, {1});
    EXPECT_EQ(o.seen.size(), 1u);
    EXPECT_EQ(meters.frames, 1);
    privateMemory->SetValue(FxCompBypass, 0, 1, 0, 0, true);
    EXPECT_EQ(o.seen.size(), 2u);
    s.removeMeterObserver(&meters);
    InjectMeters(privateMemory.p, {1});
    EXPECT_EQ(meters.frames, 1);
    // The remaining reference is the observer's own, so removal gave back those taken by the
    // storage and by the memories.
    EXPECT_EQ(meters.refs, 1u);
    s.removeMemoryObserver(&o);
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, MeterDefinitions) {
    TestStorage s;
    // Of the three functions just the one to the plain value is present; the two null entries
    // exercise the fallbacks for the text and for the normalised value.
    const devparam::MeterConverter half = {nullptr, [](float v, float, float) { return v * 2.0f; }, nullptr};
    const std::string longName(300, 'm');
    const devparam::MeterDefinitionEntry entries[2] = {
        {7, 0.0f, 8191.0f, 1.0f, "Compressor GR", "dB", &devparam::kGrConverter},
        {0, -1.0f, 1.0f, 0.0f, longName.c_str(), nullptr, &half},
    };
    s.setMeterDefinitions(entries, 2);
    ASSERT_EQ(s.getMeterDefinitions().size(), 2u);
    EXPECT_STREQ(s.getMeterDefinitions()[0].name, "Compressor GR");
    EXPECT_EQ(s.getMeterDefinitions()[0].id, 7);
    // The 300 characters are cut to 255, and the null unit of the same entry reads as an empty
    // string.
    EXPECT_EQ(std::strlen(s.getMeterDefinitions()[1].name), 255u);
    EXPECT_STREQ(s.getMeterDefinitions()[1].unit, "");

    char text[8];
    // Filled with a visible letter, so that a missing terminator or a call that writes nothing can
    // be recognised.
    std::memset(text, 'x', sizeof text);
    // The length does not include the terminator: 4 allows four characters and a zero at index 4,
    // so five bytes are written.
    s.meterText(0, 8189.0, text, 4);  // "-0.333" cut to 4 bytes and terminated at 4
    EXPECT_STREQ(text, "-0.3");
    s.meterValueText(0, 1.0, text, 7);  // 1.0 scales to 8191: "0"
    EXPECT_STREQ(text, "0");
    std::memset(text, 'x', sizeof text);
    s.meterText(1, 0.5, text, 7);  // no text function: empty
    EXPECT_STREQ(text, "");
    std::memset(text, 'x', sizeof text);
    s.meterText(2, 0.5, text, 7);  // outside: nothing written
    EXPECT_EQ(text[0], 'x');
    EXPECT_FLOAT_EQ(s.meterToPlain(1, 0.25), 0.5f);
    EXPECT_FLOAT_EQ(s.meterToNormalized(1, 0.25), 0.25f);  // no function: the input
    // An index outside the definitions, below or above, returns the input unchanged, just like a
    // missing function.
    EXPECT_FLOAT_EQ(s.meterToPlain(-1, 0.3), 0.3f);
    EXPECT_FLOAT_EQ(s.meterToNormalized(5, 9.0), 9.0f);
    EXPECT_EQ(s.meterSource(0), 0xFFFF);
    // A null list is taken as empty whatever the count says, and it replaces the two definitions
    // set before.
    s.setMeterDefinitions(nullptr, 3);
    EXPECT_TRUE(s.getMeterDefinitions().empty());
}

TEST(LinkedStorage, NarrowTextAndControlSwitch) {
    TestStorage s;
    char buffer[3];
    // The infinity sign becomes "INF", but three bytes hold "-", "I" and the terminator. Here the
    // length includes the terminator, unlike in GetValueText and meterText.
    s.narrowText(u"-\u221E", buffer, 3);
    EXPECT_STREQ(buffer, "-I");
    // Without a memory the call does nothing and returns 0; with a memory that has no connection
    // it fails.
    EXPECT_EQ(s.sendControlSwitchOn(), 0);  // no memory
    auto memory = NewMemory();
    s.setAuxMemoryApi(memory.p);
    EXPECT_EQ(s.sendControlSwitchOn(), E_FAIL);  // no device connection
    ASSERT_EQ(memory->Connect(), S_OK);
    // Connecting may leave entries of its own, so the log is emptied before the switch is sent.
    ClearLog(memory.p);
    EXPECT_EQ(s.sendControlSwitchOn(), S_OK);
    EXPECT_EQ(Log(memory.p), std::vector<std::string>{"SwitchOn"});
    s.setAuxMemoryApi(nullptr);
}

TEST(LinkedStorage, LinkFieldsAndDestructionReleasesObservers) {
    // Declared outside the block so that they outlive the storage and their counts can be read
    // after its destruction.
    MemObserver o;
    MeterObserver m;
    const void* gone = nullptr;
    {
        TestStorage s;
        // The live-object list is searched with the address of the base part, which need not equal
        // the address of s itself.
        gone = static_cast<ZParameterStorageBase*>(&s);
        EXPECT_EQ(ZLiveObjects::FindAs<ZParameterStorageBase>(kZLiveLinkedStorage, uint64_t(uintptr_t(gone))), gone);
        EXPECT_EQ(s.linkVersion(), 0);
        // The setter returns the version that was in force before, here 0.
        EXPECT_EQ(s.setLinkVersion(1), 0);
        EXPECT_EQ(s.linkVersion(), 1);
        // Ready although no memory is bound: with link version 1 the storage does not wait for
        // one, whereas version 0 does.
        EXPECT_TRUE(s.isReady());
        EXPECT_EQ(s.isHardwareActive(), 0);
        s.setHardwareActive(true);
        EXPECT_EQ(s.isHardwareActive(), 1);
        s.addMemoryObserver(&o);
        s.addMeterObserver(&m);
        // The observer's own reference and the storage's; without a memory there is no advice that
        // would add more.
        EXPECT_EQ(o.refs, 2u);
    }
    // Neither observer was removed, so the destructor must give back the storage's references.
    EXPECT_EQ(o.refs, 1u);
    EXPECT_EQ(m.refs, 1u);
    // The storage is gone by now: the pointer serves as a key for the search and is not followed.
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveLinkedStorage, gone));
}

}  // namespace
