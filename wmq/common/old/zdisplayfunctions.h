// Scale pairs, text functions and step functions that products reference from their
// parameter tables, and the twenty standard display sets. Stateless; texts never depend on
// the process locale.
#pragma once

#include <cstdint>

// Writes the display text of a plain value into text (the storage passes 256 zeroed bytes).
using ZToTextFunc = void (*)(float value, char* text);
// (normalised, minimum, maximum) -> plain.
using ZFromNormalizedFunc = float (*)(float normalized, float minimum, float maximum);
// (plain, minimum, maximum) -> normalised.
using ZToNormalizedFunc = float (*)(float plain, float minimum, float maximum);

struct ZDisplayFunctions {
    ZToTextFunc toText;
    ZFromNormalizedFunc fromNormalized;
    ZToNormalizedFunc toNormalized;
};

// Scale pairs
float ScaleLinearToNormalized(float v, float a, float b);
float ScaleLinearFromNormalized(float x, float a, float b);
float ScaleLogToNormalized(float v, float a, float b);
float ScaleLogFromNormalized(float x, float a, float b);
float ScaleInt16ToNormalized(float v, float a, float b);
// Rounded half away from zero (truncated at exactly 0.0), wrapped to signed 16 bits.
float ScaleInt16FromNormalized(float x, float a, float b);
float ScaleInt32ToNormalized(float v, float a, float b);
// Rounded half away from zero, saturated to the signed 32-bit range.
float ScaleInt32FromNormalized(float x, float a, float b);
// 0.1 -> 0, 1 -> 0.5, 10 -> 1 whatever the range.
float ScaleDecadeToNormalized(float v, float a, float b);
float ScaleDecadeFromNormalized(float x, float a, float b);
float ScaleLogSkew065ToNormalized(float v, float a, float b);
float ScaleLogSkew065FromNormalized(float x, float a, float b);
float ScaleLogSkew1164ToNormalized(float v, float a, float b);
float ScaleLogSkew1164FromNormalized(float x, float a, float b);

// Text functions, named for their printf form ("%10.3f", "%d", "%03d", ...).
void TextFixed10_3(float v, char* text);
void TextFixed10_2(float v, char* text);
void TextFixed6_2(float v, char* text);
void TextFixed5_3(float v, char* text);
void TextFixed5_2(float v, char* text);
void TextFixed5_1(float v, char* text);
void TextInt16(float v, char* text);
void TextInt32(float v, char* text);
void TextInt16Zero3(float v, char* text);
void TextInt16Width2(float v, char* text);
void TextTimes10Fixed5_2(float v, char* text);
void TextNinePlusOneFixed5_2(float v, char* text);
// "[]" for exactly -54.0, else "%10.3f".
void TextFixed10_3OrEmpty(float v, char* text);
void TextNinePlusOneFixed10_3(float v, char* text);
void TextTimes10Fixed10_3(float v, char* text);

// Step functions: s is the step size in normalised units (n = 1/s + 0.5 steps).
float StepIndexToNormalized(int32_t index, float stepSize);
int32_t NormalizedToStepIndex(float normalized, float stepSize);

// Truncates toward zero like a C cast, but defined for every input: NaN gives 0 and values
// outside the range saturate.
int32_t TruncateToInt32(double value);

extern const ZDisplayFunctions kDisplayFixed10_3Linear;
extern const ZDisplayFunctions kDisplayFixed10_2Linear;
extern const ZDisplayFunctions kDisplayFixed6_2Linear;
extern const ZDisplayFunctions kDisplayFixed5_3Linear;
extern const ZDisplayFunctions kDisplayFixed5_2Linear;
extern const ZDisplayFunctions kDisplayFixed5_1Linear;
extern const ZDisplayFunctions kDisplayInt16Linear;
extern const ZDisplayFunctions kDisplayInt16Zero3Linear;
extern const ZDisplayFunctions kDisplayInt16Width2Linear;
extern const ZDisplayFunctions kDisplayInt32Linear;
extern const ZDisplayFunctions kDisplayFixed10_3Log;
extern const ZDisplayFunctions kDisplayFixed5_2Log;
extern const ZDisplayFunctions kDisplayFixed6_2Log;
extern const ZDisplayFunctions kDisplayFixed10_2Log;
extern const ZDisplayFunctions kDisplayTimes10Linear;
extern const ZDisplayFunctions kDisplayNinePlusOneLinear;
extern const ZDisplayFunctions kDisplayFixed5_2Decade;
extern const ZDisplayFunctions kDisplayFixed10_3OrEmptyLinear;
extern const ZDisplayFunctions kDisplayFixed5_2LogSkew065;
extern const ZDisplayFunctions kDisplayFixed5_2LogSkew1164;
