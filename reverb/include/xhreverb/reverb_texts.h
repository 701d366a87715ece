// What a reverb parameter setting means in seconds, milliseconds and hertz, and its display
// text. Texts never depend on the process locale. All functions are pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xhreverb {

inline constexpr int kReverbTimeCount = 70;
// Seconds by Reverb Time index: 0.3..5.0 by 0.1, 5.5..10 by 0.5, 11..20 by 1, 25, 30.
extern const float kReverbTimeTable[kReverbTimeCount];

// Reference Room Size of a type (Hall 30, Room 19, Plate 15; any other type counts as Hall).
int16_t ReferenceRoomSize(int16_t type);
// 0.965 a step below the reference size, 1.035 a step above, rounded to float.
float RoomSizeFactor(int16_t type, int16_t roomSize);
// Reverb time in seconds rounded to whole milliseconds. The index is limited to 0..69.
float CalcReverbTime(int16_t type, int16_t roomSize, int16_t index);

float HpfIndexToFrequency(int32_t index);       // 52 above; negative gives 20
float LpfIndexToFrequency(int32_t index);       // 60 above; 33 and below give 1000
float LowFreqIndexToFrequency(int32_t index);   // 59 above; 0 and below give 22
float InitialDelayIndexToMs(int32_t index);     // table clamped 0..127, x 0.1
// Nearest index on a ratio scale (ties to the lower), clamped to the parameter's range.
float FrequencyToHpfIndex(float hertz);
float FrequencyToLpfIndex(float hertz);
float FrequencyToLowFreqIndex(float hertz);
float MsToInitialDelayIndex(float ms);

// Display converters: plain value in, text out. The buffer holds at least kTextCapacity
// bytes; a text never takes more, its end included.
inline constexpr size_t kTextCapacity = 32;
void FormatReverbTime(float seconds, char* text);  // "0.300s", "2.90s", "30.0s"
void FormatInitialDelay(float value, char* text);  // "0.1ms" .. "200.0ms"
void FormatHpf(float value, char* text);
void FormatLpf(float value, char* text);
void FormatLowFreq(float value, char* text);
void FormatMix(float value, char* text);    // "  0%" .. "100%"
void FormatRatio(float value, char* text);  // "0.1" .. "1.4"
void FormatReverbType(float value, char* text);
void FormatThousandthsOffset(float value, char* text);
void FormatDisplayMs(float value, char* text);
void FormatHundredths(float value, char* text);

}  // namespace xhreverb
