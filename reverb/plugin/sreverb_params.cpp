/*
 * Builds the static tables that describe the reverb's parameters and programs to the framework.
 * Each parameter entry points to a set of functions for its text and its conversion to and from
 * normalized values. The program banks are filled from the factory program of each reverb type.
 */
#include "sreverb_params.h"

#include <cstddef>

#include "xhreverb/render.h"
#include "xhreverb/reverb_texts.h"

namespace sreverb {

namespace {

const ZDisplayFunctions kReverbTime = {xhreverb::FormatReverbTime, ScaleInt16FromNormalized,
                                       ScaleInt16ToNormalized};
const ZDisplayFunctions kInitialDelay = {xhreverb::FormatInitialDelay, ScaleInt16FromNormalized,
                                         ScaleInt16ToNormalized};
const ZDisplayFunctions kInteger = {TextInt16, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kHpf = {xhreverb::FormatHpf, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kLpf = {xhreverb::FormatLpf, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kRatio = {xhreverb::FormatRatio, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kLowFreq = {xhreverb::FormatLowFreq, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
const ZDisplayFunctions kMix = {xhreverb::FormatMix, ScaleInt16FromNormalized, ScaleInt16ToNormalized};
// Has no text function; the bypass switch takes its texts from kOffOn instead.
const ZDisplayFunctions kNone = {nullptr, ScaleInt16FromNormalized, ScaleInt16ToNormalized};

const char* const kOffOn[] = {"Off", "On", nullptr};

// The fourth field is the normalized size of one whole index step: 1/69 for Reverb Time, 1/26 for
// LPF. max must differ from min, and f must outlive the entry, which keeps its address.
constexpr ZParameterTableEntry Continuous(const char* name, float min, float max, const ZDisplayFunctions& f) {
    return {kZParameterContinuous, min, max, 1.0f / (max - min), name, " ", &f, nullptr, 0, 0};
}

// bank points into this object's own values, so a copy would still refer to the original.
struct Programs {
    float values[kProgramCount][12] = {};
    ZBankTableEntry bank[kProgramCount] = {};
    explicit Programs(int16_t type) {
        const xhreverb::ReverbProgram& p = xhreverb::FactoryProgram(type);
        // Fills eleven values; the twelfth, bypass, stays 0, as do all values of the unnamed
        // programs after the first.
        for (int i = 0; i < 11; ++i) values[0][i] = static_cast<float>(p.values[std::size_t(i)]);
        bank[0] = {p.name, values[0]};
        for (int k = 1; k < kProgramCount; ++k) bank[k] = {"", values[k]};
    }
};

}  // namespace

// The position is the parameter index: 0..10 go to the calculator and 11 must stay bypass, to
// match kBypassIndex.
const ZParameterTableEntry kParameterTable[13] = {
    Continuous("Reverb Time", 0, 69, kReverbTime),
    Continuous("Initial Delay", 0, 127, kInitialDelay),
    Continuous("Decay", 0, 63, kInteger),
    Continuous("Room Size", 0, 31, kInteger),
    Continuous("Diffusion", 0, 10, kInteger),
    Continuous("HPF", 0, 52, kHpf),
    Continuous("LPF", 34, 60, kLpf),
    Continuous("High Ratio", 1, 10, kRatio),
    Continuous("Low Ratio", 1, 14, kRatio),
    Continuous("Low Freq", 1, 59, kLowFreq),
    Continuous("Mix", 1, 127, kMix),
    {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "Bypass", "", &kNone, kOffOn, kZParameterIsBypass, 0},
    {kZParameterList, 0.0f, 1.0f, 1.0f / 9.0f, "Zoom Menu", " ", &kNone, nullptr, 0, 0},
};

const ZBankTableEntry* ProgramTable(int16_t type) {
    // Filled when the module is loaded.
    static const Programs kHall(0), kRoom(1), kPlate(2);
    // Any type other than 1 or 2 gets the hall programs.
    return type == 1 ? kRoom.bank : type == 2 ? kPlate.bank : kHall.bank;
}

}  // namespace sreverb
