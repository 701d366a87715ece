// Typed values of the channel strip's value texts: what the analysers accept holds only the
// allowed characters (or is "INF" for the ratio) and converts to a step inside the
// parameter's range; nothing reads or writes outside the 256-byte text.
#include <cstdlib>
#include <cstring>

#include "channel_strip.h"
#include "old/zoldeffect.h"
#include "quiet_wrapper.h"
#include "xh_fuzz.h"
#include "zferv_textanalyzer.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    return TextSeeds({"12.5k", "3 0", "inf", "In F", "1k2", "k12", "-0.5", "+.5K", "999999999999999999999k",
                             "\xC3\xA9k"});
}

namespace {

// The parameters that have value texts: drive, attack, release, ratio and the filter, gain
// and level parameters.
constexpr int32_t kTextParameters[] = {chstrip::kDrive,     chstrip::kAttack,    chstrip::kRelease,
                                       chstrip::kRatio,     chstrip::kSideChainF, chstrip::kSideChainG,
                                       chstrip::kSideChainQ, chstrip::kHighF,     chstrip::kHighG,
                                       chstrip::kMidF,      chstrip::kMidG,      chstrip::kMidQ,
                                       chstrip::kLowF,      chstrip::kLowG,      chstrip::kTotalGain};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t id = kTextParameters[data[0] % (sizeof kTextParameters / sizeof kTextParameters[0])];
    const bool ratio = (data[0] & 0x80) != 0;
    char text[256] = {};
    std::memcpy(text, data + 1, size - 1 < 255 ? size - 1 : 255);

    static chstrip::QuietWrapper wrapper;
    static ZOldEffect effect(&wrapper);
    static chstrip::Channel_StripT<false> core(&effect);
    ZFervTextAnalyzer number(id, &core);
    ZRatioTextAnalyzer withInf(id, &core);
    ZFervTextAnalyzer& analyser = ratio ? withInf : number;
    if (!analyser.IsValidText(text)) return 0;
    if (std::strcmp(text, "INF") != 0 && std::strspn(text, "+-0123456789.kK") != std::strlen(text)) std::abort();
    const float step = analyser.TextToValue(text);
    const chstrip::StepRange range = chstrip::ParameterRange(id);
    if (!(step >= float(range.min) && step <= float(range.max))) std::abort();
    return 0;
}
