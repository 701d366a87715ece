/*
 * Turns raw meter values into texts and normalised positions and back, and tells which frame value
 * feeds each meter. Level and gain-reduction texts both come from counting how many ascending
 * thresholds a value reaches and using that count as the index into a text table. The converter
 * structs bundle these functions, and the meter entries point to the converters, from where
 * MakeMeterDefinition copies the function pointers. Amp meters move in whole level steps, while
 * strip meters scale linearly.
 */
#include "devparam/meters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "devparam/device_value.h"
#include "devparam/meter_thresholds.h"

namespace devparam {

namespace {

constexpr std::array<const char*, 34> kVuTexts = {
    "-oo", "-63", "-60", "-56", "-53", "-50", "-46", "-43", "-40", "-36", "-33", "-30",
    "-28", "-26", "-24", "-22", "-20", "-18", "-17", "-16", "-15", "-14", "-13", "-12",
    "-11", "-10", "-9",  "-8",  "-7",  "-6",  "-5",  "-4",  "-3",  "0"};
constexpr const char* kVuOver = "OVER";

constexpr std::array<const char*, 36> kGrTexts = {
    "-24.0", "-22.0", "-20.0", "-18.0", "-17.0", "-16.0", "-15.0",  "-14.0",  "-13.0",
    "-12.0", "-11.0", "-10.0", "-9.0",  "-8.5",  "-8.0",  "-7.5",   "-7.0",   "-6.5",
    "-6.0",  "-5.666", "-5.333", "-5.0", "-4.666", "-4.333", "-4.0", "-3.666", "-3.333",
    "-3.0",  "-2.666", "-2.333", "-2.0", "-1.666", "-1.333", "-1.0", "-0.666", "-0.333"};
constexpr const char* kGrNone = "0";

// Texts and thresholds are matched by index, so adding a step to one table requires a step in the
// other.
static_assert(kVuTexts.size() == kLevelThresholds.size());
static_assert(kGrTexts.size() == kGainReductionThresholds.size());

// Index of the first threshold the value is below; the table's size when none. NaN is below
// nothing.
template <size_t N>
size_t FirstAbove(const std::array<int32_t, N>& thresholds, double v) {
    // The negated comparison matters for NaN: it runs to the end and shows as "OVER", where v >=
    // threshold would stop at step 0.
    size_t i = 0;
    while (i < N && !(v < double(thresholds[i]))) ++i;
    return i;
}

void CopyText(const char* s, char* text) {
    std::strncpy(text, s, kMeterTextSize - 1);
    // strncpy adds no terminator when the source fills the limit, so the last byte is set here.
    text[kMeterTextSize - 1] = 0;
}

}  // namespace

MeterDefinition MakeMeterDefinition(const MeterDefinitionEntry& entry) {
    MeterDefinition d;
    d.id = entry.id;
    d.minimum = entry.minimum;
    d.maximum = entry.maximum;
    d.defaultValue = entry.defaultValue;
    // The arrays start zeroed and at most 255 bytes are copied, which leaves the terminator in
    // place.
    if (entry.name) std::strncpy(d.name, entry.name, kMeterTextSize - 1);
    if (entry.unit) std::strncpy(d.unit, entry.unit, kMeterTextSize - 1);
    if (entry.functions) {
        d.toText = entry.functions->toText;
        d.toPlain = entry.functions->toPlain;
        d.toNormalized = entry.functions->toNormalized;
    }
    return d;
}

// 6430 reaches the first 18 thresholds and is below the next, 6532, so its step is 18 and its text
// "-17".
int32_t VuStep(double plain) {
    return int32_t(FirstAbove(kLevelThresholds, plain));
}

const char* VuStepText(int32_t step) {
    if (step < 0) step = 0;
    return step < kVuStepCount ? kVuTexts[size_t(step)] : kVuOver;
}

const char* VuText(double plain) {
    return VuStepText(VuStep(plain));
}

int32_t VuThreshold(int32_t step) {
    step = std::clamp(step, 0, kVuStepCount);
    // Step 34 has no table entry of its own; it stands for full scale.
    return step < kVuStepCount ? kLevelThresholds[size_t(step)] : kMeterFullScale;
}

const char* GrText(double plain) {
    const size_t i = FirstAbove(kGainReductionThresholds, plain);
    return i < kGrTexts.size() ? kGrTexts[i] : kGrNone;
}

float StripScaleToPlain(float value, float, float) {
    // Held to the unsigned 32-bit range: a value outside 0..1 must not convert out of range.
    const double v = std::floor(double(value) * kMeterFullScale + 0.5);
    // Written as a negation so that NaN gives 0 as well as negative values.
    if (!(v > 0.0)) return 0.0f;
    return float(std::min(v, 4294967295.0));
}

float GrToNormalized(float value, float, float) {
    // The mask drops everything above bit 12: 8292 is 8192 + 100 and reads as 100 / 8191.
    return float(TruncatedDeviceValue(value) & 0x1FFF) / float(kMeterFullScale);
}

float VuToNormalized(float value, float, float) {
    // The fraction is dropped before scaling, so 4095.5 gives 4095 / 8191.
    const int32_t v = TruncatedDeviceValue(value);
    return v <= kMeterFullScale ? float(v) / float(kMeterFullScale) : 1.0f;
}

void GrToText(float value, float, float, char* text) {
    if (text) CopyText(GrText(value), text);
}

void VuToText(float value, float, float, char* text) {
    if (text) CopyText(VuText(value), text);
}

float AmpToPlain(float value, float, float) {
    // The step is held to 0..34: a normalised value above 1 or below 0 must not index past
    // the table.
    const double s = std::floor(double(value) * kVuStepCount + 0.5);
    const int32_t step = s > 0.0 ? int32_t(std::min(s, double(kVuStepCount))) : 0;
    // One below the threshold is the highest value still inside the step, so AmpToNormalized finds
    // the same step again. For 0.5, 17.5 is floored to 17, which gives 6430 - 1 = 6429 and returns
    // as 17 / 34.
    return step < kVuStepCount ? float(kLevelThresholds[size_t(step)] - 1) : float(kMeterFullScale);
}

float AmpToNormalized(float value, float, float) {
    const int32_t v = TruncatedDeviceValue(value);
    int32_t step = 0;  // negative values read as step 0
    if (v > kMeterFullScale)
        step = kVuStepCount;
    else if (v > 0)
        step = VuStep(v);
    return float(step) / float(kVuStepCount);
}

// Every meter spans the device's whole 13-bit range.
constexpr float kFullScale = float(kMeterFullScale);

const MeterConverter kGrConverter = {&GrToText, &StripScaleToPlain, &GrToNormalized};
const MeterConverter kVuConverter = {&VuToText, &StripScaleToPlain, &VuToNormalized};
const MeterConverter kAmpConverter = {&VuToText, &AmpToPlain, &AmpToNormalized};

// The rows stand in the order of the meter numbers that StripMeterSource takes; the ids are all 0
// and cannot tell them apart.
const MeterDefinitionEntry kStripMeters[kStripMeterCount] = {
    {0, 0.0f, kFullScale, 0.0f, "Compressor GR", "dB", &kGrConverter},
    {0, 0.0f, kFullScale, 0.0f, "Equalizer VU L", "dB", &kVuConverter},
    {0, 0.0f, kFullScale, 0.0f, "Equalizer VU R", "dB", &kVuConverter},
};

const MeterDefinitionEntry kAmpMeters[kAmpMeterCount] = {
    {0, 0.0f, kFullScale, 0.0f, "Input L", "dB", &kAmpConverter},
    {0, 0.0f, kFullScale, 0.0f, "Input R", "dB", &kAmpConverter},
    {0, 0.0f, kFullScale, 0.0f, "Output L", "dB", &kAmpConverter},
    {0, 0.0f, kFullScale, 0.0f, "Output R", "dB", &kAmpConverter},
};

uint16_t StripMeterSource(int32_t meter, uint32_t channel) {
    using namespace xh::client;
    // Checked before any index is computed, so a channel without strip meters gets the marker, not
    // another meter's value.
    if (channel >= kStripMeterChannels) return kNoMeterSource;
    // Clearing the lowest bit gives the pair's first channel: channel 3 uses the levels of 2 and
    // 3, but its own gain reduction.
    const uint32_t left = channel & ~1u;  // levels are per channel pair
    switch (meter) {
        case 0: return uint16_t(StripGainReductionValue(channel));
        case 1: return uint16_t(StripLevelValue(left));
        case 2: return uint16_t(StripLevelValue(left + 1));
        default: return kNoMeterSource;
    }
}

uint16_t AmpMeterSource(int32_t meter) {
    // Ties the number of amp meters to the frame's layout, so a change to either one alone does
    // not compile.
    static_assert(kAmpMeterCount == int32_t(xh::client::kAmpFrameMeters));
    return meter >= 0 && meter < kAmpMeterCount ? uint16_t(xh::client::AmpMeterValue(uint32_t(meter)))
                                                : kNoMeterSource;
}

}  // namespace devparam
