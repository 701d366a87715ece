/*
 * Describes each amp model by constant tables and turns parameter values and levels into texts and
 * meter steps. A parameter entry carries its range, its item list or its display functions, so a
 * storage defined through DefineAmpStorage reaches the text functions through the table. The
 * position of an entry is its parameter index, and the program values and the bypass index follow
 * that same order. Lookups by model clamp the number, so they return a valid row for any input.
 */
#include "amp_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "xh/effect_class_ids.h"

namespace ampsim {

namespace {

// "%*.1f" without the process locale; right-aligned in `width`.
void FormatFixed1(double v, int width, char* text) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 1);
    const int n = int(r.ptr - digits);
    // The width is a minimum: 3.2 in width 4 becomes " 3.2", while 10.0 in width 2 is written
    // whole without padding.
    const int pad = std::max(0, width - n);
    std::memset(text, ' ', std::size_t(pad));
    std::memcpy(text + pad, digits, std::size_t(n));
    // to_chars writes no terminator, so it is added here.
    text[pad + n] = '\0';
}

const std::array<std::array<char, 8>, 128>& OutputTexts() {
    static const auto texts = [] {
        // Each text fills its 8 bytes exactly: the sign, four characters of number, "dB" and the
        // terminator. Step 64 reads "-11.9dB" and step 127 "  0.0dB". The largest magnitude is
        // 84.2 at step 1, so the number never outgrows its four places.
        std::array<std::array<char, 8>, 128> t{};
        // Step 0 gets a fixed text because its logarithm would be minus infinity.
        std::memcpy(t[0].data(), "-INFdB", 7);
        for (int v = 1; v < 128; ++v) {
            const double d = std::round(40 * std::log10(v / 127.0) * 10) / 10;
            char* p = t[std::size_t(v)].data();
            p[0] = d < 0 ? '-' : ' ';
            FormatFixed1(std::fabs(d), 4, p + 1);
            std::memcpy(p + 5, "dB", 3);
        }
        return t;
    }();
    return texts;
}

const ZDisplayFunctions kKnob = {AmpKnobText, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kDistortion = {AmpDistortionText, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kOutput = {AmpOutputText, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
// No functions for lists and switches: the entries that use this carry an item array for their
// texts.
const ZDisplayFunctions kItems = {nullptr, nullptr, nullptr};

// The item arrays end with a null that is not part of the count given to List, so a new item needs
// that count raised by hand.
const char* const kOffOn[] = {"Off", "On", nullptr};
const char* const kChorusItems[] = {"Cho", "Off", "Vib", nullptr};
const char* const kDriveTypes[] = {"Raw1", "Raw2", "Vintage1", "Vintage2", "Modern1", "Modern2", nullptr};
const char* const kLeadTypes[] = {"High", "Low", nullptr};
const char* const kCrunchTypes[] = {"Normal", "Bright", nullptr};

constexpr float kKnobStep = 0.01f;
// Close to 1/127, as kKnobStep is 1/100, matching ranges that end at 127 and at 100.
constexpr float kOutputStep = 0.007873999886214733f;

constexpr ZParameterTableEntry Knob(const char* name) {
    return {kZParameterContinuous, 0.0f, 100.0f, kKnobStep, name, "", &kKnob, nullptr, 0, 0};
}
constexpr ZParameterTableEntry Output() {
    return {kZParameterContinuous, 0.0f, 127.0f, kOutputStep, "OUTPUT", "", &kOutput, nullptr, 0, 0};
}
constexpr ZParameterTableEntry List(const char* name, const char* const* items, int32_t count) {
    // Values are item indexes from 0, so three items give the range 0..2.
    return {kZParameterList, 0.0f, float(count - 1), 0.0f, name, "", &kItems, items, 0, 0};
}
constexpr ZParameterTableEntry Bypass() {
    return {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "BYPASS", "", &kItems, kOffOn, kZParameterIsBypass, 0};
}

// Inserting or moving an entry shifts the indexes after it. The init array below and the bypass
// index in kModels must then follow; here BYPASS is the twelfth entry, index 11.
const ZParameterTableEntry kCleanParameters[] = {
    Knob("VOLUME"),
    {kZParameterContinuous, 0.0f, 100.0f, kKnobStep, "DISTORTION", "", &kDistortion, nullptr, 0, 0},
    Knob("TREBLE"), Knob("MIDDLE"), Knob("BASS"), Knob("PRESENCE"), Output(), Knob("BLEND"),
    List("CHORUS", kChorusItems, 3), Knob("SPEED"), Knob("DEPTH"), Bypass()};
const ZParameterTableEntry kDriveParameters[] = {
    List("AMP TYPE", kDriveTypes, 6), Knob("GAIN"), Knob("MASTER"), Knob("TREBLE"), Knob("MIDDLE"),
    Knob("BASS"), Knob("PRESENCE"), Output(), Bypass()};
const ZParameterTableEntry kLeadParameters[] = {
    List("TYPE", kLeadTypes, 2), Knob("GAIN"), Knob("MASTER"), Knob("TREBLE"), Knob("MIDDLE"),
    Knob("BASS"), Knob("PRESENCE"), Output(), Bypass()};
const ZParameterTableEntry kCrunchParameters[] = {
    List("TYPE", kCrunchTypes, 2), Knob("GAIN"), Knob("TREBLE"), Knob("MIDDLE"), Knob("BASS"),
    Knob("PRESENCE"), Output(), Bypass()};

// The three programs of a model hold the same values.
const float kCleanInit[] = {19, 0, 40, 50, 61, 30, 64, 50, 1, 50, 50, 0};
// Values are in plain units in table order: 3 selects "Vintage2" and a GAIN of 75 is shown as
// "7.5".
const float kDriveInit[] = {3, 75, 40, 80, 50, 40, 90, 43, 0};
const float kLeadInit[] = {0, 100, 49, 30, 80, 66, 29, 42, 0};
const float kCrunchInit[] = {1, 46, 53, 70, 47, 28, 47, 0};

const ZBankTableEntry kCleanPrograms[] = {{"Init1", kCleanInit}, {"Init2", kCleanInit}, {"Init3", kCleanInit}};
const ZBankTableEntry kDrivePrograms[] = {{"Init1", kDriveInit}, {"Init2", kDriveInit}, {"Init3", kDriveInit}};
const ZBankTableEntry kLeadPrograms[] = {{"Init1", kLeadInit}, {"Init2", kLeadInit}, {"Init3", kLeadInit}};
const ZBankTableEntry kCrunchPrograms[] = {
    {"Init1", kCrunchInit}, {"Init2", kCrunchInit}, {"Init3", kCrunchInit}};

// These compare lengths only; two values in the wrong order would still compile.
static_assert(std::size(kCleanParameters) == std::size(kCleanInit));
static_assert(std::size(kDriveParameters) == std::size(kDriveInit));
static_assert(std::size(kLeadParameters) == std::size(kLeadInit));
static_assert(std::size(kCrunchParameters) == std::size(kCrunchInit));

// Both tables in model order: CLEAN, CRUNCH, LEAD, DRIVE.
static_assert(kAmpClean == 0 && kAmpCrunch == 1 && kAmpLead == 2 && kAmpDrive == 3);
// The last number of each row is the BYPASS index, written by hand, while the parameter count
// follows the table's size.
const AmpParameterModel kModels[kAmpKindCount] = {
    {kCleanParameters, kCleanPrograms, int32_t(std::size(kCleanParameters)), 11},
    {kCrunchParameters, kCrunchPrograms, int32_t(std::size(kCrunchParameters)), 7},
    {kLeadParameters, kLeadPrograms, int32_t(std::size(kLeadParameters)), 8},
    {kDriveParameters, kDrivePrograms, int32_t(std::size(kDriveParameters)), 8},
};

// Each model names its own row of the effect class-id table.
const AmpProductDescription kProducts[kAmpKindCount] = {
    {"Tubeline CLEAN", "Tubeline_CLEAN", xh::ids::effects::kEffectClasses[xh::ids::effects::kCleanRow]},
    {"Tubeline CRUNCH", "Tubeline_CRUNCH", xh::ids::effects::kEffectClasses[xh::ids::effects::kCrunchRow]},
    {"Tubeline LEAD", "Tubeline_LEAD", xh::ids::effects::kEffectClasses[xh::ids::effects::kLeadRow]},
    {"Tubeline DRIVE", "Tubeline_DRIVE", xh::ids::effects::kEffectClasses[xh::ids::effects::kDriveRow]},
};

// -63, -60, -56, -53, -50, -46, -43, -40, -36, -33, -30, -28, -26, -24, -22, -20, -18, -17,
// -16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6, -5, -4, -3 dB and just below 0 dB.
constexpr double kMeterThresholds[33] = {
    0.0007079458, 0.001,        0.0015848932, 0.0022387211, 0.0031622777, 0.0050118723, 0.0070794578,
    0.01,         0.0158489319, 0.0223872114, 0.0316227766, 0.0398107171, 0.0501187234, 0.0630957344,
    0.0794328235, 0.1,          0.1258925412, 0.1412537545, 0.1584893192, 0.177827941,  0.1995262315,
    0.2238721139, 0.2511886432, 0.2818382931, 0.316227766,  0.3548133892, 0.3981071706, 0.4466835922,
    0.5011872336, 0.5623413252, 0.6309573445, 0.7079457844, 0.9999999999};

}  // namespace

const AmpParameterModel& GetAmpParameterModel(AmpModel model) {
    // A number below 0 gives the first row and one past the end the last, so the caller gets no
    // sign of a wrong model.
    return kModels[std::clamp<int32_t>(model, 0, kAmpKindCount - 1)];
}

void DefineAmpStorage(AmpModel model, ZParameterStorageBase& storage) {
    const AmpParameterModel& m = GetAmpParameterModel(model);
    storage.Initialize(m.parameters, m.programs, kAmpProgramCount, m.parameterCount);
}

const AmpProductDescription& GetAmpProduct(AmpModel model) {
    return kProducts[std::clamp<int32_t>(model, 0, kAmpKindCount - 1)];
}

void AmpKnobText(float value, char* text) {
    FormatFixed1(double(value) * 0.1, 2, text);
}

void AmpDistortionText(float value, char* text) {
    // Only exact zero reads "Off": a value of 0.4 is shown as "0.0".
    if (value == 0.0f)
        std::memcpy(text, "Off", 4);
    else
        AmpKnobText(value, text);
}

const char* AmpOutputTextAt(int32_t index) {
    return OutputTexts()[std::size_t(std::clamp(index, 0, 127))].data();
}

void AmpOutputText(float value, char* text) {
    // NaN is sorted out first because clamp would pass it through and converting it to an integer
    // is undefined. Clamping before the cast also keeps huge values in range; 64.9 becomes 64.
    const int32_t v = std::isnan(value) ? 0 : int32_t(std::clamp(value, 0.0f, 127.0f));
    std::strcpy(text, AmpOutputTextAt(v));
}

int32_t LevelToMeterStep(double level) {
    const double a = level + 0.0001;
    if (!(a >= kMeterThresholds[0])) return 0;  // NaN too
    // Tested apart because the loop below can count to 33 at most.
    if (a > kMeterThresholds[32]) return kMeterStepCount;
    // The thresholds must stay in rising order, since counting stops at the first one above a. A
    // level of 0.01 gives a = 0.0101, which passes the eight thresholds up to 0.01 and returns 8.
    int32_t step = 0;
    while (step < 33 && kMeterThresholds[step] <= a) ++step;
    return step;
}

}  // namespace ampsim
