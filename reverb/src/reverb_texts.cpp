/*
 * Converts reverb parameter indices to physical values and back, and writes them as short display
 * texts. Forward lookups clamp the index to the part of the table the parameter may use. Inverse
 * lookups search a whole ascending table and clamp afterwards. Formatters build a string, pad it
 * where columns matter and hand it to one bounded copy. The only shared data are constant tables,
 * so calls may come in any order.
 */
#include "xhreverb/reverb_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "xhplat/text.h"
#include "xhreverb/coef_functions.h"
#include "xhreverb/fx_sreverb.h"

namespace xhreverb {

namespace {

constexpr float TimeEntry(int i) {
    return i < 48 ? static_cast<float>(3 + i) / 10.0f
           : i < 58 ? static_cast<float>(11 + (i - 48)) / 2.0f
           : i < 68 ? static_cast<float>(11 + (i - 58))
           : i == 68 ? 25.0f
                     : 30.0f;
}

// Whole part of a plain value; non-finite or huge values give 0.
int32_t Whole(float v) {
    // Written as a negated range test because comparisons with NaN are false; it also keeps the
    // cast inside the int32_t range.
    if (!(v > -1.0e9f && v < 1.0e9f)) {
        return 0;
    }
    return static_cast<int32_t>(v);
}

// The caller's buffer holds kTextCapacity bytes; longer texts (huge values) are cut.
void Put(const std::string& s, char* text) {
    if (text == nullptr) {
        return;
    }
    // One byte is held back for the terminator.
    const size_t n = std::min(s.size(), kTextCapacity - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

std::string PadLeft(std::string s, size_t width) {
    if (s.size() < width) {
        s.insert(0, width - s.size(), ' ');
    }
    return s;
}

// The unit is chosen before truncation: 9000 gives "9.0kHz", 10000 gives " 10kHz", and 12500 would
// give " 12kHz".
void FormatFrequency(float f, char* text) {
    if (f < 1000.0f) {
        Put(PadLeft(xhplat::FormatInt(static_cast<int64_t>(f)), 4) + "Hz", text);
    } else if (f < 10000.0f) {
        Put(PadLeft(xhplat::FormatFixed(f / 1000.0f, 1), 3) + "kHz", text);
    } else {
        Put(PadLeft(xhplat::FormatInt(static_cast<int64_t>(f / 1000.0f)), 3) + "kHz", text);
    }
}

// First index whose value is at least v (count when none), then the nearer neighbour on a
// ratio scale, ties to the lower.
template <typename Value>
int NearestByRatio(float v, int count, Value value) {
    // Values must be positive and ascending.
    int i = 0;
    while (i < count && value(i) < v) {
        ++i;
    }
    if (i == count) {
        return count - 1;
    }
    if (i == 0) {
        return 0;
    }
    // Each quotient is at most 1 and the larger marks the closer neighbour, which amounts to
    // comparing v with the geometric mean of the two.
    return v / value(i) > value(i - 1) / v ? i : i - 1;
}

int NearestFrequencyIndex(float hertz) {
    return NearestByRatio(hertz, kFrequencyCount, [](int i) { return kFrequencyTable[i]; });
}

}  // namespace

// Fourteen groups of five fill indices 0 to 69.
const float kReverbTimeTable[kReverbTimeCount] = {
#define XH_T(n) TimeEntry(n), TimeEntry(n + 1), TimeEntry(n + 2), TimeEntry(n + 3), TimeEntry(n + 4)
    XH_T(0),  XH_T(5),  XH_T(10), XH_T(15), XH_T(20), XH_T(25), XH_T(30),
    XH_T(35), XH_T(40), XH_T(45), XH_T(50), XH_T(55), XH_T(60), XH_T(65),
#undef XH_T
};

int16_t ReferenceRoomSize(int16_t type) { return type == 1 ? 19 : type == 2 ? 15 : 30; }

// Scales by 3.5 % per step away from the type's reference size, where the factor is 1. Type 2 at
// size 31 is 16 steps above 15: 1.035^16 = 1.734.
float RoomSizeFactor(int16_t type, int16_t roomSize) {
    const int16_t d = static_cast<int16_t>(ReferenceRoomSize(type) - roomSize);
    return d > 0 ? static_cast<float>(std::pow(0.965, d)) : static_cast<float>(std::pow(1.035, -d));
}

float CalcReverbTime(int16_t type, int16_t roomSize, int16_t index) {
    const int i = std::clamp<int>(index, 0, kReverbTimeCount - 1);
    const float t = RoomSizeFactor(type, roomSize) * kReverbTimeTable[i];
    // Rounds to whole milliseconds: 52.0196 becomes 52020.1, then 52020, then 52.02.
    return static_cast<float>(std::trunc(static_cast<double>(t) * 1000.0 + 0.5) * 0.001);
}

float HpfIndexToFrequency(int32_t index) {
    return index < 0 ? 20.0f : kFrequencyTable[std::min<int32_t>(index, 52)];
}

// Indices up to 33 share the lowest setting, so the table is read only from 34 to 60.
float LpfIndexToFrequency(int32_t index) {
    return index <= 33 ? 1000.0f : kFrequencyTable[std::min<int32_t>(index, 60)];
}

float LowFreqIndexToFrequency(int32_t index) {
    return index <= 0 ? 22.0f : kFrequencyTable[std::min<int32_t>(index, 59)];
}

// The table holds tenths of a millisecond: 2000 is 200 ms.
float InitialDelayIndexToMs(int32_t index) {
    return static_cast<float>(kInitialDelayTable[std::clamp<int32_t>(index, 0, 127)]) * 0.1f;
}

float FrequencyToHpfIndex(float hertz) { return static_cast<float>(std::clamp(NearestFrequencyIndex(hertz), 0, 52)); }
float FrequencyToLpfIndex(float hertz) { return static_cast<float>(std::clamp(NearestFrequencyIndex(hertz), 34, 60)); }
float FrequencyToLowFreqIndex(float hertz) {
    return static_cast<float>(std::clamp(NearestFrequencyIndex(hertz), 1, 59));
}

float MsToInitialDelayIndex(float ms) {
    const int i = NearestByRatio(ms, 128, [](int k) { return static_cast<float>(kInitialDelayTable[k]) * 0.1f; });
    return static_cast<float>(std::clamp(i, 0, 127));
}

void FormatReverbTime(float seconds, char* text) {
    const int decimals = seconds < 1.0f ? 3 : seconds < 10.0f ? 2 : 1;
    Put(PadLeft(xhplat::FormatFixed(seconds, decimals), 4) + "s", text);
}

void FormatInitialDelay(float value, char* text) {
    Put(PadLeft(xhplat::FormatFixed(InitialDelayIndexToMs(Whole(value)), 1), 3) + "ms", text);
}

// Whole turns NaN into 0, which the clamp then lifts to the parameter's lowest index.
void FormatHpf(float value, char* text) { FormatFrequency(kFrequencyTable[std::clamp(Whole(value), 0, 52)], text); }
void FormatLpf(float value, char* text) { FormatFrequency(kFrequencyTable[std::clamp(Whole(value), 34, 60)], text); }
void FormatLowFreq(float value, char* text) {
    FormatFrequency(kFrequencyTable[std::clamp(Whole(value), 1, 59)], text);
}

// 1 gives 0 %, 64 gives 50 % and 127 gives 100 %; 0 works out at -0.79, which truncates to 0.
void FormatMix(float value, char* text) {
    const double percent = (static_cast<double>(Whole(value)) - 64.0) / 63.0 * 50.0 + 50.0;
    Put(PadLeft(xhplat::FormatInt(static_cast<int64_t>(percent)), 3) + "%", text);
}

void FormatRatio(float value, char* text) { Put(xhplat::FormatFixed(Whole(value) / 10.0, 1), text); }

void FormatReverbType(float value, char* text) {
    const int32_t i = Whole(value);
    Put(i == 1 ? "Room" : i == 2 ? "Plate" : "Hall", text);
}

void FormatThousandthsOffset(float value, char* text) {
    Put(xhplat::FormatFixed((Whole(value) - 1000) / 1000.0, 3), text);
}

// The value counts hundredths of a millisecond: 99.6 rounds to 100 and shows "1.00ms".
void FormatDisplayMs(float value, char* text) {
    Put(xhplat::FormatFixed(std::trunc(static_cast<double>(value) + 0.5) / 100.0, 2) + "ms", text);
}

void FormatHundredths(float value, char* text) {
    Put(xhplat::FormatFixed(std::trunc(static_cast<double>(value) + 0.5) / 100.0, 2), text);
}

}  // namespace xhreverb
