#include "observed_elements.h"

namespace Kestrafin::Xhln4 {

namespace {

std::vector<ObservedElement> build() {
    std::vector<ObservedElement> list;
    const auto add = [&list](uint16_t element, uint16_t firstChannel, uint16_t lastChannel) {
        for (uint16_t ch = firstChannel; ch <= lastChannel; ++ch) list.push_back({element, ch});
    };
    // ChPhaseOnf, ChHpfOnf, ChFxInsPrePatch, ChFxInsPostPatch, ChPairOnf, the channel strip.
    for (uint16_t e : {2, 3, 5, 6, 0}) add(e, 0, 3);
    for (uint16_t e = 28; e <= 48; ++e) add(e, 0, 3);
    add(25, 0, 1);  // HaP48VOnf
    add(26, 1, 1);  // HaInputGain
    add(11, 0, 3);  // ChSendFxBusLevel
    for (uint16_t e = 49; e <= 63; ++e) add(e, 0, 0);
    add(4, 0, 0);   // ChHpfFreq
    add(85, 0, 0);  // PatchFxSend
    for (uint16_t e = 86; e <= 160; ++e) add(e, 0, 0);
    add(161, 0, 3);  // ChGtrFxInsPrePatch
    add(162, 0, 3);  // ChGtrFxInsPostPatch
    return list;
}

}  // namespace

const std::vector<ObservedElement>& observedElements() {
    static const std::vector<ObservedElement> list = build();
    return list;
}

}  // namespace Kestrafin::Xhln4
