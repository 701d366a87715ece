/*
 * Checks typed text and converts it to a parameter step. IsValidText cleans the buffer in place
 * and TextToValue reads that cleaned form, so validation has to come first, on the same buffer.
 */
#include "zferv_textanalyzer.h"

#include <cstring>

#include "misc/zassert.h"

namespace {

constexpr const char* kTextAnalyzerSource = "channel_strip/source/gui/zferv_textanalyzer.cpp";
constexpr double kInfiniteRatio = 3000.0;

bool IsKiloSuffix(char inCharacter) {
    return inCharacter == 'k' || inCharacter == 'K';
}

}  // namespace

ZFervTextAnalyzer::ZFervTextAnalyzer(int32_t inParameterIndex, ZOldPluginCore* inPluginCore, StepFunction inToStep)
    : mParameterIndex(inParameterIndex), mPluginCore(inPluginCore), mToStep(inToStep) {
    if (!inPluginCore) WMQ_ASSERT("0 != inPluginCore", kTextAnalyzerSource, __LINE__);
}

ZFervTextAnalyzer::~ZFervTextAnalyzer() = default;

bool ZFervTextAnalyzer::IsValidText(char* ioText) {
    if (!ioText) return false;
    RemoveBlanks(ioText);
    const size_t length = std::strlen(ioText);
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::strchr("+-0123456789.", ioText[i]) && ioText[i] != 0) continue;
        // The suffix needs something before it: "2k" passes, a lone "k" and "2k5" do not.
        if (i == length - 1 && i != 0 && IsKiloSuffix(ioText[i])) continue;
        return false;
    }
    return true;
}

float ZFervTextAnalyzer::TextToValue(const char* inText) {
    if (!inText) return float(ValueToStep(0.0));
    double value;
    ZReadLeadingNumber(inText, value);
    const size_t length = std::strlen(inText);
    // "2.5k" is read as 2.5 and becomes 2500 before the step is looked up.
    if (length > 0 && IsKiloSuffix(inText[length - 1])) value *= 1000.0;
    return float(ValueToStep(value));
}

ZRatioTextAnalyzer::~ZRatioTextAnalyzer() = default;

bool ZRatioTextAnalyzer::IsValidText(char* ioText) {
    // The failed number check has already removed the blanks, so "i n f" arrives below as "inf".
    if (ZFervTextAnalyzer::IsValidText(ioText)) return true;
    if (!ioText) return false;
    StringToUpper(ioText);
    return std::strcmp(ioText, "INF") == 0;
}

float ZRatioTextAnalyzer::TextToValue(const char* inText) {
    // The exact compare is enough because IsValidText has upper-cased the text.
    if (inText && std::strcmp(inText, "INF") == 0) return float(ValueToStep(kInfiniteRatio));
    return ZFervTextAnalyzer::TextToValue(inText);
}
