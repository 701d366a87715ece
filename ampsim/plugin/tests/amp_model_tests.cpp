/*
 * Checks the amp models' text functions, meter thresholds, parameter lists and programs directly,
 * with no engine or host involved. Expected results are written out as literals, so a change to a
 * table or to the level law shows up here.
 */
#include "amp_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ampsim;

namespace {
// The buffer starts zeroed, so the returned string is terminated even if the function writes
// nothing.
std::string Text(void (*f)(float, char*), float v) {
    char text[256] = {};
    f(v, text);
    return text;
}
}  // namespace

TEST(AmpModel, DisplayTexts) {
    EXPECT_EQ(Text(AmpKnobText, 0), "0.0");
    EXPECT_EQ(Text(AmpKnobText, 55), "5.5");
    EXPECT_EQ(Text(AmpKnobText, 100), "10.0");
    EXPECT_EQ(Text(AmpDistortionText, 0), "Off");
    EXPECT_EQ(Text(AmpDistortionText, 1), "0.1");
    // 40 log10(v/127) to one decimal: 1 -> -84.15 -> "-84.2"; 72 -> -9.86 -> "- 9.9";
    // 126 -> -0.137 -> "- 0.1"; 127 -> 0 -> "  0.0".
    const struct {
        // Values outside 0 to 127 read as the nearer end: 300 as 127 and -5 as 0. Fractions are
        // cut, not rounded: 64.9 reads as 64 and gives -11.9, where 65 would give -11.6.
        float v;
        const char* text;
    } cases[] = {{0, "-INFdB"},   {1, "-84.2dB"},  {72, "- 9.9dB"}, {126, "- 0.1dB"},
                 {127, "  0.0dB"}, {300, "  0.0dB"}, {-5, "-INFdB"}, {NAN, "-INFdB"},
                 {64.9f, "-11.9dB"}};  // 40 log10(64/127) = -11.90
    for (const auto& c : cases) EXPECT_EQ(Text(AmpOutputText, c.v), c.text) << c.v;
}

TEST(AmpModel, MeterStepsAtTheThresholds) {
    // a = level + 0.0001 against the thresholds; each threshold counts once a reaches it.
    const struct {
        // For the first threshold, 0.0006079458 + 0.0001 just reaches 0.0007079458 and gives step
        // 1, while 1e-9 less stays at 0. Near the top, 0.99995 becomes 1.00005 and gives 34, which
        // 2.0 does not exceed.
        double level;
        int32_t step;
    } cases[] = {
        {0.0, 0},
        {0.0007079458 - 0.0001 - 1e-9, 0},
        {0.0007079458 - 0.0001, 1},
        {0.001 - 0.0001, 2},
        {0.1 - 0.0001, 16},
        {0.7079457844 - 0.0001, 32},
        {0.9, 32},
        {0.9999999999 - 0.0001, 33},
        {0.99995, 34},
        {2.0, 34},
        {NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LevelToMeterStep(c.level), c.step) << c.level;
}

TEST(AmpModel, ParameterListsAndPrograms) {
    const struct {
        AmpModel model;
        int32_t count, bypass;
        const char* first;
        float firstValue;
    } cases[] = {{kAmpClean, 12, 11, "VOLUME", 19},
                 {kAmpDrive, 9, 8, "AMP TYPE", 3},
                 {kAmpLead, 9, 8, "TYPE", 0},
                 {kAmpCrunch, 8, 7, "TYPE", 1}};
    for (const auto& c : cases) {
        const AmpParameterModel& m = GetAmpParameterModel(c.model);
        EXPECT_EQ(m.parameterCount, c.count);
        EXPECT_EQ(m.bypassIndex, c.bypass);
        // Tested for equality, so the bypass parameter may carry no further flag.
        EXPECT_EQ(m.parameters[c.bypass].flags, kZParameterIsBypass);
        EXPECT_STREQ(m.parameters[c.bypass].name, "BYPASS");
        EXPECT_STREQ(m.parameters[0].name, c.first);

        ZParameterStorageBase storage;
        DefineAmpStorage(c.model, storage);
        // A wrong count ends the test here, before the loop reads programs and parameters by
        // index.
        ASSERT_EQ(storage.GetNumParameters(), c.count);
        ASSERT_EQ(storage.GetNumPrograms(), 3);
        for (int32_t p = 0; p < 3; ++p) {
            storage.SetProgram(p);
            char name[32] = {};
            // The limit of 31 leaves the last byte of the zeroed array as terminator.
            storage.GetProgramName(name, 31);
            EXPECT_EQ(std::string(name), "Init" + std::to_string(p + 1));
            // All three programs are expected to open with the same first value.
            EXPECT_EQ(storage.GetPlainValue(0), c.firstValue);
            EXPECT_EQ(storage.GetPlainValue(c.bypass), 0.0f);
        }
    }
}

TEST(AmpModel, StorageTextsOfClean) {
    ZParameterStorageBase s;
    DefineAmpStorage(kAmpClean, s);
    auto text = [&](int32_t index) {
        char t[64] = {};
        s.GetPlainValueText(index, t, 63);
        return std::string(t);
    };
    // Init: 19, 0, 40, 50, 61, 30, 64, 50, Off, 50, 50, bypass off.
    EXPECT_EQ(text(0), "1.9");
    // A distortion of 0 shows as a word, unlike the plain knobs, where 0 reads "0.0".
    EXPECT_EQ(text(1), "Off");
    EXPECT_EQ(text(6), "-11.9dB");  // 40 log10(64/127) = -11.90
    EXPECT_EQ(text(8), "Off");
    EXPECT_EQ(text(11), "Off");
    // Knob values are whole numbers: 0.19 normalised comes back as 19, not 18.
    s.SetNormalizedValue(0, 0.19f);
    // As a float, 0.19 is about 0.1899999976, so a hundred times that lies just under 19 and bare
    // truncation could lose a step.
    EXPECT_EQ(s.GetPlainValue(0), 19.0f);
    s.SetNormalizedValue(8, 1.0f);
    EXPECT_EQ(text(8), "Vib");
}
