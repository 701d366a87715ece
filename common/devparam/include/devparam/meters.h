// Meter definitions of the hardware-linked storages: the device's 13-bit meter values (full
// scale 8191) as texts, plain and normalised values, and which value of the device's meter
// frame feeds a meter. Pure functions of constant tables: they run on the device memory
// service's meter thread and take no locks.
#pragma once

#include <cstdint>

#include "xhclient/meter_frame.h"

namespace devparam {

inline constexpr int32_t kMeterTextSize = 256;
inline constexpr uint16_t kNoMeterSource = 0xFFFF;
using xh::client::kMeterFullScale;
inline constexpr int32_t kVuStepCount = 34;  // steps 0..34

// The functions of one meter; each takes (value, minimum, maximum). ToText writes a
// zero-terminated text into a buffer of kMeterTextSize bytes.
using MeterToTextFunc = void (*)(float value, float minimum, float maximum, char* text);
using MeterToPlainFunc = float (*)(float value, float minimum, float maximum);
using MeterToNormalizedFunc = float (*)(float value, float minimum, float maximum);

struct MeterConverter {
    MeterToTextFunc toText;
    MeterToPlainFunc toPlain;
    MeterToNormalizedFunc toNormalized;
};

// What a product hands its storage; the storage copies name and unit.
struct MeterDefinitionEntry {
    int32_t id;
    float minimum;
    float maximum;
    float defaultValue;
    const char* name;
    const char* unit;
    const MeterConverter* functions;  // null: no functions
};

// One meter as a storage keeps it.
struct MeterDefinition {
    int32_t id = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    char name[kMeterTextSize] = {};
    char unit[kMeterTextSize] = {};
    MeterToTextFunc toText = nullptr;
    MeterToPlainFunc toPlain = nullptr;
    MeterToNormalizedFunc toNormalized = nullptr;
};

// Builds a definition from an entry (texts cut to 255 bytes).
MeterDefinition MakeMeterDefinition(const MeterDefinitionEntry& entry);

// The level (VU) table: the step of a value is the number of its 34 thresholds that it
// reaches (0..34); the step's text ("-oo" .. "0", "OVER" from 8191 up).
int32_t VuStep(double plain);
const char* VuStepText(int32_t step);
const char* VuText(double plain);
// Threshold of a VU step 0..33 (8191 for 34).
int32_t VuThreshold(int32_t step);
// The gain-reduction text ("-24.0" .. "-0.333", "0" from 8190 up).
const char* GrText(double plain);

// Channel-strip meter functions.
float StripScaleToPlain(float value, float minimum, float maximum);  // trunc(v * 8191 + 0.5)
float GrToNormalized(float value, float minimum, float maximum);     // low 13 bits / 8191
float VuToNormalized(float value, float minimum, float maximum);     // v / 8191, 1 above 8191
void GrToText(float value, float minimum, float maximum, char* text);
void VuToText(float value, float minimum, float maximum, char* text);
// Amp meter functions, on the VU steps.
float AmpToPlain(float value, float minimum, float maximum);
float AmpToNormalized(float value, float minimum, float maximum);

extern const MeterConverter kGrConverter;
extern const MeterConverter kVuConverter;
extern const MeterConverter kAmpConverter;

inline constexpr int32_t kStripMeterCount = 3;  // gain reduction, level L, level R
inline constexpr int32_t kAmpMeterCount = 4;    // input L/R, output L/R
extern const MeterDefinitionEntry kStripMeters[kStripMeterCount];
extern const MeterDefinitionEntry kAmpMeters[kAmpMeterCount];

// Index into the device's meter frame; kNoMeterSource for a meter or channel without one.
uint16_t StripMeterSource(int32_t meter, uint32_t channel);
uint16_t AmpMeterSource(int32_t meter);

}  // namespace devparam
