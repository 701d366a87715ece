// Typed values of the channel strip's value texts: a decimal number with an optional "k" or
// "K" suffix (times 1000), converted to the parameter's plain step by the core's table
// search; the ratio also takes "INF" in any case. Numbers are read as the C library's
// conversion reads them, but independent of the locale.
//
// The analysers serve the mono and the stereo core alike: the core's conversion is the same
// static function in both layouts. UI thread only.
#pragma once

#include <cstdint>

#include "channel_strip.h"
#include "controls/ztextanalyzer.h"

class ZFervTextAnalyzer : public ZTextAnalyzerReal {
public:
    // The core is not owned and must not be null.
    template <bool kStereo>
    ZFervTextAnalyzer(int32_t inParameterIndex, chstrip::Channel_StripT<kStereo>* inPluginCore)
        : ZFervTextAnalyzer(inParameterIndex, static_cast<ZOldPluginCore*>(inPluginCore),
                            &chstrip::Channel_StripT<kStereo>::ValueToStep) {}
    ~ZFervTextAnalyzer() override;

    // Removes every blank in place; valid when not empty and made of "+-0123456789.", where
    // the last character, unless it is also the first, may be 'k' or 'K'.
    bool IsValidText(char* ioText) override;
    // The step of the leading number (times 1000 with the suffix).
    float TextToValue(const char* inText) override;

    int32_t GetParameterIndex() const { return mParameterIndex; }
    ZOldPluginCore* GetPluginCore() const { return mPluginCore; }

protected:
    using StepFunction = int32_t (*)(int32_t, double);
    ZFervTextAnalyzer(int32_t inParameterIndex, ZOldPluginCore* inPluginCore, StepFunction inToStep);
    int32_t ValueToStep(double inValue) const { return mToStep(mParameterIndex, inValue); }

private:
    int32_t mParameterIndex;
    ZOldPluginCore* mPluginCore;
    StepFunction mToStep;
};

class ZRatioTextAnalyzer : public ZFervTextAnalyzer {
public:
    template <bool kStereo>
    ZRatioTextAnalyzer(int32_t inParameterIndex, chstrip::Channel_StripT<kStereo>* inPluginCore)
        : ZFervTextAnalyzer(inParameterIndex, inPluginCore) {}
    ~ZRatioTextAnalyzer() override;

    // A number as above, else "INF" after upper-casing in place.
    bool IsValidText(char* ioText) override;
    // "INF" is the ratio 3000.
    float TextToValue(const char* inText) override;
};
