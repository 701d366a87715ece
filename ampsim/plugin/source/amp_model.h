// The parameter model of the four amp plug-ins (CLEAN, DRIVE, LEAD, CRUNCH): parameter
// tables, the three "Init" programs, display texts, meter steps and product descriptions.
// Everything here is constant data and pure functions, so the same model serves the
// framework storage of the plug-ins and any other storage base.
#pragma once

#include <cstdint>

#include "devparam/effect_kinds.h"
#include "old/zparameterstoragebase.h"
#include "xh/effect_class_ids.h"

namespace ampsim {

// The models are numbered as the device numbers its amps.
using AmpModel = devparam::AmpKind;
using enum devparam::AmpKind;

inline constexpr int32_t kAmpProgramCount = 3;
inline constexpr int32_t kAmpMeterChannels = 4;
inline constexpr int32_t kAmpChannels = 2;
inline constexpr int32_t kMeterStepCount = 34;  // steps 0..34

// What every amp module says of its version, and the legal line of the about overlay.
inline constexpr char kAmpVersion[] = "1.0.0.0";
inline constexpr char kAmpShortVersion[] = "1.0.0";
inline constexpr int32_t kAmpVersionNumber = 0x010000;  // 1.0.0
inline constexpr int32_t kAmpVersionBytes = 0x01000000;  // 1.0.0.0
inline constexpr char kAmpLegalText[] = "Copyright (C) Teskar. All rights reserved.";

// The tables a storage is defined from.
struct AmpParameterModel {
    const ZParameterTableEntry* parameters;
    const ZBankTableEntry* programs;  // kAmpProgramCount entries
    int32_t parameterCount;
    int32_t bypassIndex;
};

const AmpParameterModel& GetAmpParameterModel(AmpModel model);

// Defines a framework storage from the model (the storage then selects program 0).
void DefineAmpStorage(AmpModel model, ZParameterStorageBase& storage);

// What a plug-in module of a model reports about itself. Its class ids follow from the row's
// unique id and the name.
struct AmpProductDescription {
    const char* name;          // "Tubeline CLEAN"
    const char* baseName;      // module file name without extension
    const xh::ids::effects::EffectClassRow& classRow;
};
const AmpProductDescription& GetAmpProduct(AmpModel model);

// Display texts; each writes into a buffer of at least 16 bytes.
// Knobs: value 0.1 with one decimal ("0.0" .. "10.0").
void AmpKnobText(float value, char* text);
// CLEAN DISTORTION: "Off" at exactly 0, else as a knob.
void AmpDistortionText(float value, char* text);
// OUTPUT: one of 128 fixed texts, the value truncated and held to 0..127 (NaN as 0).
void AmpOutputText(float value, char* text);
const char* AmpOutputTextAt(int32_t index);

// Meter step 0..34 of a level: a = level + 0.0001, then the count of the 33 thresholds
// (-63 dB .. just below 0 dB) not above a; 34 above 0.9999999999.
int32_t LevelToMeterStep(double level);

}  // namespace ampsim
