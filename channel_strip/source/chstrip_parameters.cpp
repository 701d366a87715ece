/*
 * Defines the strip's parameters, its one program and the functions that turn plain step values
 * into display text. Each entry of the parameter table points to a set of display functions, whose
 * formatter converts the step to a unit by a formula or a table lookup and writes it through
 * PutFixed or Put. Table entries, program values and morph columns are tied together by position
 * alone, so a change of order has to be made in all of them.
 */
#include "chstrip_parameters.h"

#include <cstring>
#include <string>

#include "chstrip_tables.h"
#include "xhplat/text.h"

namespace chstrip {

namespace {

// Copies the closing 0 as well and knows no buffer size, so the caller must supply enough room. A
// null text is skipped.
void Put(const std::string& s, char* text) {
    if (text) std::memcpy(text, s.c_str(), s.size() + 1);
}

// "%<width>.<decimals>f" of v, with suffix appended.
void PutFixed(double v, int width, int decimals, char* text, const char* suffix = "") {
    std::string s = xhplat::FormatFixed(v, decimals);
    // The width is a minimum and leaves out the suffix: 2.5 with width 5, two decimals and "k"
    // gives " 2.50k", six characters.
    if (s.size() < size_t(width)) s.insert(0, size_t(width) - s.size(), ' ');
    Put(s + suffix, text);
}

int32_t Step(float v) {
    return TruncateToInt32(v);
}

const ZDisplayFunctions kShowDrive = {FormatDrive, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowAttack = {FormatAttackTime, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowRelease = {FormatReleaseTime, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowRatio = {FormatRatio, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowOffset = {FormatThresholdOffset, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowMakeup = {FormatMakeupAmount, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowFreq = {FormatFrequency, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowGainDb = {FormatGainDb, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kShowQ = {FormatQValue, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
// Has no formatter; the entries that use it, the list and the switches, carry their value names
// instead.
const ZDisplayFunctions kShowNone = {nullptr, ScaleInt16FromNormalized, ScaleInt16ToNormalized};

// One name per step from 0 upwards, closed by a null pointer.
const char* const kKneeNames[] = {"Soft", "Middle", "Hard", nullptr};
const char* const kOffOn[] = {"Off", "On", nullptr};

constexpr int32_t kNumber = kZParameterContinuous;
constexpr int32_t kList = kZParameterList;
constexpr int32_t kSwitch = kZParameterSwitch;
constexpr int32_t kM = kFlagMorphable;

}  // namespace

// The index is the parameter id. The float after the range is 1 / (max - min), as in 1 / (283 -
// 57) = 0.004424779 for Attack, and is 0 for switches; it must follow a change of range. kM marks
// exactly entries 1 to 17, which matches MorphColumnParameter, where column c moves parameter c +
// 1.
const ZParameterTableEntry kParameterTable[kDefinitionCount] = {
    {kNumber, 0, 200, 0.005f, "Drive", "", &kShowDrive, nullptr, 0, 0},
    {kNumber, 57, 283, 0.004424779f, "Attack", "ms", &kShowAttack, nullptr, kM, 0},
    {kNumber, 24, 300, 0.003623188f, "Release", "ms", &kShowRelease, nullptr, kM, 0},
    {kNumber, 0, 120, 0.008333334f, "Ratio", "", &kShowRatio, nullptr, kM, 0},
    {kList, 0, 2, 0.5f, "Knee", "", &kShowNone, kKneeNames, kM, 0},
    {kNumber, 0, 200, 0.005f, "", "", &kShowOffset, nullptr, kM, 0},
    {kNumber, 0, 200, 0.005f, "", "", &kShowMakeup, nullptr, kM, 0},
    {kNumber, 4, 124, 0.008333334f, "Side Chain F", "Hz", &kShowFreq, nullptr, kM, 0},
    {kNumber, 0, 360, 0.002777778f, "Side Chain G", "dB", &kShowGainDb, nullptr, kM, 0},
    {kNumber, 0, 60, 0.016666668f, "Side Chain Q", "", &kShowQ, nullptr, kM, 0},
    {kNumber, 60, 124, 0.015625f, "High F", "Hz", &kShowFreq, nullptr, kM, 0},
    {kNumber, 0, 360, 0.002777778f, "High G", "dB", &kShowGainDb, nullptr, kM, 0},
    {kNumber, 4, 124, 0.008333334f, "Mid F", "Hz", &kShowFreq, nullptr, kM, 0},
    {kNumber, 0, 360, 0.002777778f, "Mid G", "dB", &kShowGainDb, nullptr, kM, 0},
    {kNumber, 0, 60, 0.016666668f, "Mid Q", "", &kShowQ, nullptr, kM, 0},
    {kNumber, 4, 72, 0.014705882f, "Low F", "Hz", &kShowFreq, nullptr, kM, 0},
    {kNumber, 0, 360, 0.002777778f, "Low G", "dB", &kShowGainDb, nullptr, kM, 0},
    {kNumber, 0, 360, 0.002777778f, "Total Gain", "dB", &kShowGainDb, nullptr, kM, 0},
    {kSwitch, 0, 1, 0, "Equalizer Bypass", "", &kShowNone, kOffOn, 0, 0},
    {kSwitch, 0, 1, 0, "Compressor Bypass", "", &kShowNone, kOffOn, 0, 0},
    {kNumber, 0, 120, 0.008333334f, "Morph", "", &kDisplayInt16Linear, nullptr, 0, 0},
    {kSwitch, 0, 1, 0, "Bypass", "", &kShowNone, kOffOn, kZParameterIsBypass, 0},
};

// Plain steps in table order, not units: 180 for a gain means 0.1 * 180 - 18 = 0 dB, and 100 for
// Drive shows as 5.00.
const float kInit1Values[kDefinitionCount] = {100, 221, 164, 120, 1,   100, 100, 60, 180, 20, 112,
                                              180, 84,  180, 20,  32,  180, 180, 0,  0,   0,  0};

const ZBankTableEntry kPrograms[1] = {{"Init1", kInit1Values}};

void FormatDrive(float v, char* text) {
    PutFixed(0.05 * Step(v), 5, 2, text);
}

void FormatAttackTime(float v, char* text) {
    // The step goes to the lookup as it is, without taking off the entry's minimum of 57.
    const double ms = TableValue(kAttackMs, Step(v));
    // Dropping a decimal from 10 ms on keeps the text at five characters: 9.500, then 12.50.
    PutFixed(ms, 5, ms < 10 ? 3 : 2, text);
}

void FormatReleaseTime(float v, char* text) {
    PutFixed(TableValue(kReleaseMs, Step(v)), 5, 1, text);
}

// Decimals shrink as the ratio grows so that the text stays four characters wide: 2.50, 12.5, "
// 125". From 1000 on it reads " INF".
void FormatRatio(float v, char* text) {
    const double ratio = TableValue(kRatioTable, Step(v));
    if (ratio < 10) PutFixed(ratio, 4, 2, text);
    else if (ratio < 100) PutFixed(ratio, 4, 1, text);
    else if (ratio < 1000) PutFixed(ratio, 4, 0, text);
    else Put(" INF", text);
}

void FormatThresholdOffset(float v, char* text) {
    // Steps 0 to 200 first become -20 to 20 and are then scaled to 0 to 1, so step 100 shows
    // 0.500.
    PutFixed(((0.2 * Step(v) - 20) + 20) / 40, 6, 3, text);
}

void FormatMakeupAmount(float v, char* text) {
    PutFixed(0.005 * Step(v), 6, 3, text);
}

void FormatFrequency(float v, char* text) {
    // The unit changes at 1000 Hz and a decimal goes at 10 kHz: 500 Hz shows as 500.0, 2500 Hz as
    // 2.50k and 12500 Hz as 12.5k, the last two after a leading space.
    const double hz = TableValue(kFrequency, Step(v));
    if (hz < 1000) PutFixed(hz, 5, 1, text);
    else if (hz < 10000) PutFixed(hz / 1000, 5, 2, text, "k");
    else PutFixed(hz / 1000, 5, 1, text, "k");
}

void FormatGainDb(float v, char* text) {
    // Steps of 0.1 dB from -18.0 at 0 to 18.0 at 360.
    PutFixed(0.1 * Step(v) - 18, 5, 1, text);
}

void FormatQValue(float v, char* text) {
    PutFixed(TableValue(kQ, Step(v)), 5, 2, text);
}

}  // namespace chstrip
