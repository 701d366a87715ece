/*
 * Tests the parameter storage through a small table of four parameters, two programs and two
 * units. The Storage fixture loads that table before each of its tests, so changes made by one
 * test do not reach the next. The StorageChecks tests build their own storage, because they look
 * at allocation and at reported misuse. Many checks fill a buffer or variable with a known value
 * first, so that a refused request can be told from one that wrote something.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "comma_locale.h"
#include "old/zparameterstoragebase.h"

using wmqtest::AssertCapture;

namespace {

// The table rows point at this set, so the pointer itself is not null; it is the three functions
// inside that are missing.
const ZDisplayFunctions kNone = {nullptr, nullptr, nullptr};
// The null entry ends the list, so the storage finds three items here and takes the parameter's
// range from that count.
const char* const kModes[] = {"Low", "Mid", "High", nullptr};
const char* const kOnOff[] = {"Off", "On", nullptr};

// These are the indexes of the rows in kTable and of the values in both programs, so all three
// must keep the same order.
enum { kGain, kMode, kBypass, kRaw, kCount };

// The Mode row's 5, 9 and 0.5 do not show up in the results: the tests expect 0 to 2 in steps of
// one third, from its three texts.
const ZParameterTableEntry kTable[kCount] = {
    {kZParameterContinuous, -20.0f, 20.0f, 0.0f, "Gain", "dB", &kDisplayFixed6_2Linear, nullptr, 0, 1},
    {kZParameterList, 5.0f, 9.0f, 0.5f, "Mode", "", &kNone, kModes, 0, 0},
    {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "Bypass", "", &kNone, kOnOff, kZParameterIsBypass, 0},
    {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "Raw", "", &kNone, nullptr, kZParameterNotAutomatable, 0},
};
// Programs hold plain values, not normalized ones: a gain of 0 between -20 and 20 reads back as
// 0.5 normalized, and Mode 2 is "High".
const float kProgram0[kCount] = {0.0f, 2.0f, 1.0f, 0.25f};
const float kProgram1[kCount] = {10.0f, 0.0f, 0.0f, 0.75f};
const ZBankTableEntry kBanks[] = {{"First", kProgram0}, {"Second", kProgram1}};
// The row with the null name ends the table and is not counted as a unit.
const ZUnitTableEntry kUnits[] = {{1, 0, "Input"}, {2, 1, "EQ"}, {0, 0, nullptr}};

class Storage : public ::testing::Test {
protected:
    void SetUp() override { storage.Initialize(kTable, kBanks, 2, kCount); }
    // Returns "untouched" when the storage writes no text. The length 63 leaves the last of the 64
    // bytes for the terminator.
    std::string ValueText(int32_t index, float plain) {
        char buffer[64] = "untouched";
        storage.GetValueText(index, plain, buffer, 63);
        return buffer;
    }
    ZParameterStorageBase storage;
};

TEST_F(Storage, InitializeFillsEveryProgram) {
    EXPECT_EQ(storage.GetNumPrograms(), 2);
    EXPECT_EQ(storage.GetNumParameters(), kCount);
    EXPECT_EQ(storage.GetProgram(), 0);
    EXPECT_FLOAT_EQ(storage.GetNormalizedValue(kGain), 0.5f);
    EXPECT_EQ(storage.GetPlainValue(kMode), 2.0f);
    EXPECT_TRUE(storage.GetSwitchValue(kBypass));
    EXPECT_EQ(storage.GetFlags(kBypass), kZParameterIsBypass);
    EXPECT_EQ(storage.GetUnitId(kGain), 1);
    storage.SetProgram(1);
    EXPECT_FLOAT_EQ(storage.GetPlainValue(kGain), 10.0f);
    // The defaults belong to the current program too, so they change along with SetProgram.
    EXPECT_FLOAT_EQ(storage.GetDefaultPlainValue(kGain), 10.0f);
    char name[8];
    storage.GetProgramName(name, 7);
    EXPECT_STREQ(name, "Second");
    // One below and one past the two programs: both requests are ignored and program 1 stays
    // selected.
    for (int32_t bad : {-1, 2}) {
        storage.SetProgram(bad);
        EXPECT_EQ(storage.GetProgram(), 1);
    }
}

TEST_F(Storage, ListParameterTakesItsRangeFromTheTexts) {
    EXPECT_EQ(storage.GetMinimum(kMode), 0.0f);
    EXPECT_EQ(storage.GetMaximum(kMode), 2.0f);
    EXPECT_FLOAT_EQ(storage.GetStepSize(kMode), 1.0f / 3.0f);
    EXPECT_EQ(storage.PlainToNormalized(kMode, 2.0f), 1.0f);
    EXPECT_EQ(storage.PlainToNormalized(kMode, 1.0f), 0.5f);
    // With three equal bands 0.5 lies in the middle one and 0.99 in the last. The way back spreads
    // the items over the whole range, so item 1 is 0.5 and item 2 is 1.
    EXPECT_EQ(storage.NormalizedToPlain(kMode, 0.5f), 1.0f);
    EXPECT_EQ(storage.NormalizedToPlain(kMode, 0.99f), 2.0f);
    EXPECT_EQ(ValueText(kMode, 1.0f), "Mid");
    // Plain value 5 has no text in a list of three, so the buffer keeps its content.
    EXPECT_EQ(ValueText(kMode, 5.0f), "untouched");
    EXPECT_EQ(storage.GetListTextCount(kMode), 3);
    char item[4];
    storage.GetListText(kMode, 2, item, 3);
    EXPECT_STREQ(item, "Hig");  // at most len characters
    EXPECT_EQ(storage.StepNormalizedValue(kMode, 0.0f, 1, 1.0f), 0.5f);
    // Five steps up from the middle item stop at the last one.
    EXPECT_EQ(storage.StepNormalizedValue(kMode, 0.5f, 5, 1.0f), 1.0f);
}

// Item names: a copy ends with 0 at buffer[len]; every refused request leaves the buffer
// as it was.
TEST_F(Storage, ListTextBounds) {
    EXPECT_EQ(storage.GetListTextCount(-1), 0);
    EXPECT_EQ(storage.GetListTextCount(kCount), 0);
    EXPECT_EQ(storage.GetListTextCount(kRaw), 0);
    char full[8];
    std::memset(full, 'x', sizeof full);
    storage.GetListText(kMode, 0, full, 6);
    EXPECT_STREQ(full, "Low");
    EXPECT_EQ(full[6], 0);
    // The byte after buffer[len] must keep its 'x', which shows that the copy writes no further
    // than the terminator.
    EXPECT_EQ(full[7], 'x');
    // A longer name is cut at len: "High" with len 2 fills exactly three bytes.
    std::memset(full, 'x', sizeof full);
    storage.GetListText(kMode, 2, full, 2);
    // Four bytes are compared by length, because a C string comparison would stop at the
    // terminator and miss the byte behind it.
    EXPECT_EQ(std::string(full, 4), std::string("Hi\0x", 4));
    struct Case {
        int32_t index, item, len;
        bool nullBuffer;
    };
    // The rows cover a bad parameter, a bad item, a parameter without texts, a length of zero or
    // less, and a null buffer. In the null row the point is that the call returns.
    for (const Case c : {Case{-1, 0, 7, false}, Case{kCount, 0, 7, false}, Case{kMode, -1, 7, false},
                         Case{kMode, 3, 7, false}, Case{kRaw, 0, 7, false}, Case{kMode, 0, 0, false},
                         Case{kMode, 0, -1, false}, Case{kMode, 0, 7, true}}) {
        char buffer[8] = "keep";
        storage.GetListText(c.index, c.item, c.nullBuffer ? nullptr : buffer, c.len);
        EXPECT_STREQ(buffer, "keep") << c.index << " " << c.item << " " << c.len;
    }
}

// A normalized value switches on from 0.5 upward, but plain 0.7 still gives 0. For the text, a
// plain value other than 0 counts as on, so -1 reads "On".
TEST_F(Storage, SwitchParameter) {
    EXPECT_EQ(storage.NormalizedToPlain(kBypass, 0.5f), 1.0f);
    EXPECT_EQ(storage.NormalizedToPlain(kBypass, 0.4999f), 0.0f);
    EXPECT_EQ(storage.PlainToNormalized(kBypass, 0.7f), 0.0f);
    EXPECT_EQ(ValueText(kBypass, 1.0f), "On");
    EXPECT_EQ(ValueText(kBypass, -1.0f), "On");
    EXPECT_EQ(ValueText(kBypass, 0.0f), "Off");
    // Zero steps keep a value that is in range, even between the two states, but still clamp 1.7
    // to 1.
    EXPECT_EQ(storage.StepNormalizedValue(kBypass, 0.3f, 0, 1.0f), 0.3f);
    EXPECT_EQ(storage.StepNormalizedValue(kBypass, 1.7f, 0, 1.0f), 1.0f);
    EXPECT_EQ(storage.StepNormalizedValue(kBypass, 0.3f, -2, 1.0f), 0.0f);
}

TEST_F(Storage, ContinuousParameters) {
    EXPECT_EQ(ValueText(kGain, 12.5f), " 12.50");
    storage.SetPlainValue(kGain, -10.0f);
    char text[16];
    storage.GetPlainValueText(kGain, text, 15);
    EXPECT_STREQ(text, "-10.00");
    // Without functions values pass unchanged and there is no text.
    EXPECT_EQ(storage.NormalizedToPlain(kRaw, 0.3f), 0.3f);
    EXPECT_EQ(storage.PlainToNormalized(kRaw, 7.0f), 7.0f);
    EXPECT_EQ(ValueText(kRaw, 0.3f), "untouched");
    // The Raw row gives no step size of its own, and 0.01 is used: 100 steps, with 99 as the
    // highest index.
    EXPECT_FLOAT_EQ(storage.GetStepSize(kRaw), 0.01f);
    storage.SetNormalizedValue(kRaw, 1.0f);
    EXPECT_EQ(storage.GetStepIndex(kRaw), 99);
    EXPECT_EQ(storage.StepNormalizedValue(kRaw, 0.995f, 1, 1.0f), 1.0f);
    // Count, step size and factor multiply: 0.5 - 3 * 0.01 * 2 = 0.44.
    EXPECT_FLOAT_EQ(storage.StepNormalizedValue(kRaw, 0.5f, -3, 2.0f), 0.44f);
    EXPECT_EQ(storage.StepNormalizedValue(kRaw, std::nanf(""), 0, 1.0f), 0.0f);
}

TEST_F(Storage, BadIndexesGiveFallbacks) {
    // Tries the index just below the range and the one just past it.
    for (int32_t bad : {-1, int32_t(kCount)}) {
        storage.SetNormalizedValue(bad, 0.7f);
        EXPECT_EQ(storage.GetNormalizedValue(bad), 0.0f);
        EXPECT_EQ(storage.GetParameterType(bad), kZParameterNotSet);
        EXPECT_EQ(storage.GetMinimum(bad), 0.0f);
        EXPECT_EQ(storage.GetMaximum(bad), 1.0f);
        EXPECT_EQ(storage.GetStepSize(bad), 0.0f);
        EXPECT_EQ(storage.NormalizedToPlain(bad, 0.3f), 0.3f);
        EXPECT_EQ(storage.StepNormalizedValue(bad, 0.3f, 4, 1.0f), 0.3f);
        EXPECT_EQ(ValueText(bad, 1.0f), "untouched");
    }
}

// Parsing stops at the first character that does not fit, and the number read so far is still
// stored: "3,5" fails with 3 and "12.5 dB" with 12.5. An empty text counts as 0, but blanks alone
// fail.
TEST_F(Storage, TextToValueIsLocaleFree) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"12.5", true, 12.5f}, {"  3e2", true, 300.0f}, {"3,5", false, 3.0f},   {"", true, 0.0f},
        {"  ", false, 0.0f},   {"12.5 dB", false, 12.5f}, {"-0.25", true, -0.25f}, {"+-1", false, 0.0f},
    };
    const wmqtest::CommaLocale commaLocale;
    for (const Case& c : cases) {
        // A start value that no case expects shows that the result is written on failure as well.
        float value = -99.0f;
        EXPECT_EQ(storage.TextToValue(kGain, c.text, value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
    float value = 0;
    EXPECT_FALSE(storage.TextToValue(kGain, nullptr, value));
    EXPECT_TRUE(storage.TextToNormalized(kGain, "10", value));
    // 10 lies three quarters of the way from -20 to 20: (10 + 20) / 40 = 0.75.
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(Storage, ValueComparisonsAndCopies) {
    std::vector<float> values;
    storage.CopyValues(values);
    EXPECT_TRUE(storage.IsEqualToValues(values));
    EXPECT_TRUE(storage.IsEqualToDefaultValues(values));
    // A list that is one value short is unequal, whatever its remaining values are.
    values.pop_back();
    EXPECT_FALSE(storage.IsEqualToValues(values));
    storage.CopyDefaultValues(values);
    // NaN compares unequal to everything, so one such value makes the whole list differ.
    values[0] = std::nanf("");
    EXPECT_FALSE(storage.IsEqualToDefaultValues(values));
    storage.SetNormalizedValue(kRaw, 0.9f);
    EXPECT_NE(storage.GetNormalizedValue(kRaw), storage.GetDefaultNormalizedValue(kRaw));
}

TEST_F(Storage, UnitsSurviveClear) {
    storage.AddUnits(kUnits);
    EXPECT_EQ(storage.GetNumUnits(), 2);
    ZUnitDefine unit;
    storage.GetUnit(1, unit);
    EXPECT_EQ(unit.id, 2);
    EXPECT_EQ(unit.parentId, 1);
    EXPECT_STREQ(unit.name.data(), "EQ");

    // The capture begins before Clear, so the single report expected below covers Clear and the
    // unit count as well.
    AssertCapture capture;
    storage.Clear();
    EXPECT_EQ(storage.GetNumUnits(), 2);
    EXPECT_EQ(storage.GetValues(), nullptr);  // no program: reported, then the fallback
    // This must be an ASSERT, since the next lines read the first report and need it to exist.
    ASSERT_EQ(AssertCapture::reports.size(), 1u);
    EXPECT_EQ(AssertCapture::reports[0].expression, "(0 <= mProgram) && (mProgram < mBankList.size())");
    EXPECT_EQ(AssertCapture::reports[0].file, "wmq/common/dsp/zparameterstoragebase");
}

TEST(StorageChecks, NullTablesAndCountsAreReported) {
    AssertCapture capture;
    ZParameterStorageBase storage;
    storage.Initialize(nullptr, kBanks, 2, kCount);
    // Both counts are checked in one call, parameters before programs, and the expected list
    // depends on that order.
    storage.Allocate(0, 0);
    std::vector<std::string> texts;
    for (auto& r : AssertCapture::reports) texts.push_back(r.expression);
    EXPECT_EQ(texts, (std::vector<std::string>{"inParameterDefine != 0L", "0 < inNumParameters", "0 < inNumPrograms"}));
    EXPECT_EQ(storage.GetNumParameters(), 0);
}

TEST(StorageChecks, LongTextsAreCutTo255Characters) {
    ZParameterStorageBase storage;
    storage.Allocate(1, 1);
    const std::string longName(400, 'n');
    storage.SetParameterName(0, longName.c_str());
    char buffer[512];
    // The buffer and the length 500 have room for the full name, so the cut to 255 comes from the
    // storage and not from this copy.
    storage.GetParameterName(0, buffer, 500);
    EXPECT_EQ(std::strlen(buffer), 255u);
}

// Allocate takes the number of programs first, then the number of parameters. The second call asks
// for two parameters while four exist, so each program, the added one included, must still hold
// four values; index 3 is written and read in both to prove it.
TEST(StorageChecks, ASmallerAllocateKeepsOneValuePerParameter) {
    ZParameterStorageBase storage;
    storage.Allocate(1, 4);
    storage.Allocate(2, 2);  // the parameter list keeps its four entries
    ASSERT_EQ(storage.GetNumParameters(), 4);
    ASSERT_EQ(storage.GetNumPrograms(), 2);
    for (int32_t p = 0; p < 2; ++p) {
        storage.SetProgram(p);
        storage.SetNormalizedValue(3, 0.5f);
        storage.SetDefaultNormalizedValue(3, 0.25f);
        EXPECT_EQ(storage.GetNormalizedValue(3), 0.5f);
        EXPECT_EQ(storage.GetDefaultNormalizedValue(3), 0.25f);
        std::vector<float> values, defaults;
        storage.CopyValues(values);
        storage.CopyDefaultValues(defaults);
        EXPECT_EQ(values, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f}));
        EXPECT_EQ(defaults, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.25f}));
    }
}

}  // namespace
