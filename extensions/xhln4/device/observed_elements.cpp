/*
 * Builds the list of observed element and channel pairs once and hands out the same vector
 * afterwards. Attaching and detaching both walk it, so each pair advised is also unadvised.
 */
#include "observed_elements.h"

#include "xhclient/elements.h"

namespace Kestrafin::Xhln4 {

namespace {

std::vector<ObservedElement> build() {
    std::vector<ObservedElement> list;
    const auto add = [&list](uint16_t element, uint16_t firstChannel, uint16_t lastChannel) {
        // Both ends are included: 0 to 3 adds four pairs, 1 to 1 just one.
        for (uint16_t ch = firstChannel; ch <= lastChannel; ++ch) list.push_back({element, ch});
    };
    using enum xh::client::Element;
    for (uint16_t e : {ChPhaseOnf, ChHpfOnf, ChFxInsPrePatch, ChFxInsPostPatch, ChPairOnf}) add(e, 0, 3);
    // Relies on the enumerators' numeric order: anything inserted between the two ends becomes
    // observed too.
    for (uint16_t e = FxCompBypass; e <= FxEqPeqGain; ++e) add(e, 0, 3);  // the channel strip
    add(HaP48VOnf, 0, 1);
    add(HaInputGain, 1, 1);
    add(ChSendFxBusLevel, 0, 3);
    for (uint16_t e = FxRevBypass; e <= FxRevBus1Level; ++e) add(e, 0, 0);
    add(ChHpfFreq, 0, 0);
    add(PatchFxSend, 0, 0);
    for (uint16_t e = PatchLoopbackMode; e <= GtrFxDriveHidMaxOut; ++e) add(e, 0, 0);
    add(ChGtrFxInsPrePatch, 0, 3);
    add(ChGtrFxInsPostPatch, 0, 3);
    return list;
}

}  // namespace

const std::vector<ObservedElement>& observedElements() {
    static const std::vector<ObservedElement> list = build();
    return list;
}

}  // namespace Kestrafin::Xhln4
