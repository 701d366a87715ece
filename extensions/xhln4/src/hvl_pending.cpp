// XH_HVL's set-up features and text parsing, and device changes into the set-up and pane
// parameters.
#include <cstring>

#include "hvl.h"
#include "parameter_ids.h"
#include "pvalue_container.h"
#include "xhclient/elements.h"

namespace Kestrafin::Xhln4 {

bool XH_COMCALL XH_HVL::hasSetupFeature(const char8* name) {
    if (!name) return false;
    for (const char8* feature :
         {"showHeadphoneRouting", "showReverbRouting", "showMasterLevel", "showSettings", "showOutputRouting"})
        if (std::strcmp(name, feature) == 0) return true;
    return false;
}
// The channel is not used: the element's texts are the same on every channel.
bool XH_COMCALL XH_HVL::setupValueFromText(uint16 element, uint16, const char16* text, int32* value) {
    if (!quorvel_ || !text || !value) return false;
    int32_t parsed = 0;
    if (quorvel_->ParseValueText(element, 0, text, &parsed) != S_OK) return false;
    *value = parsed;
    return true;
}

// The pane that shows a device channel's change, and the channel an effect instance is
// patched on (elements `pre`/`post`), or -1 when none holds it.
int XH_HVL::channelOfInstance(int32_t instance, uint16_t pre, uint16_t post) {
    for (uint16_t channel = 0; channel < 4; ++channel) {
        int32_t before = 0, after = 0;
        if (quorvel_->GetValue(pre, channel, &before, 0) != S_OK) before = 0;
        if (quorvel_->GetValue(post, channel, &after, 0) != S_OK) after = 0;
        if ((before == instance && after == 0) || (before == 0 && after == instance)) return channel;
    }
    return -1;
}

namespace {

// Set while a device value is shown in a host parameter on this thread.
thread_local bool tShowingDeviceValue = false;

}  // namespace

bool XH_HVL::showingDeviceValue() {
    return tShowingDeviceValue;
}

// Device thread: the containers and slots it reaches are guarded by the object's lock. The
// host tells the parameters' controllers of each change; those echoes are not the user's
// edits and are not written back: the value came from the device, and a write-back would
// call the service while the object's lock is held.
bool XH_HVL::onMemoryChanged(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) {
    if (!quorvel_) return true;
    const bool outer = tShowingDeviceValue;
    tShowingDeviceValue = true;
    dispatchMemoryChange(element, channel, value, text);
    tShowingDeviceValue = outer;
    return true;
}

void XH_HVL::dispatchMemoryChange(uint16_t element, uint16_t channel, int32_t value, const char16_t*) {
    using namespace SetupParam;
    using namespace PaneParam;
    // Set-up rows: element -> parameter (the input gain only on channel 1).
    struct SetupRow {
        uint16_t element;
        int32 id;
    };
    using enum xh::client::Element;
    constexpr SetupRow kSetupRows[] = {
        {ChHpfFreq, kHpf}, {HaInputGain, kInputLevel}, {FxRevBus1Level, kReverbLevel}, {PatchFxSend, kReverbDestination}};
    // Pane rows of an input channel, and of an effect instance with its patch elements.
    struct PaneRow {
        uint16_t element;
        int32 id;
        uint16_t pre, post;  // 0, 0 for input-channel rows
    };
    constexpr PaneRow kPaneRows[] = {
        {ChPhaseOnf, kPhaseInvert, 0, 0},
        {ChHpfOnf, kHighPassFilter, 0, 0},
        {ChSendFxBusLevel, kReverbSend, 0, 0},
        {FxCompDrive, kDriveAmount, ChFxInsPrePatch, ChFxInsPostPatch},
        {FxMorphValue, kMorphFactor, ChFxInsPrePatch, ChFxInsPostPatch},
        {GtrFxCleanOutput, kCleanOutput, ChGtrFxInsPrePatch, ChGtrFxInsPostPatch},
        {GtrFxCrunchOutput, kCrunchOutput, ChGtrFxInsPrePatch, ChGtrFxInsPostPatch},
        {GtrFxLeadOutput, kLeadOutput, ChGtrFxInsPrePatch, ChGtrFxInsPostPatch},
        {GtrFxDriveOutput, kDriveOutput, ChGtrFxInsPrePatch, ChGtrFxInsPostPatch},
    };
    const auto setPane = [this, value](int pane, int32 id) { setPaneParameter(pane, id, value, true); };
    const auto setSetup = [this, value](int32 id) {
        std::lock_guard guard(lock_);
        if (setupParameters_) setParameter(setupParameters_->findParameter(id), value, true);
    };

    if (element == FxRevType) {
        // The type shows whether or not a hosted reverb could follow it.
        attachReverbOfType(value);
        setSetup(kReverbType);
        flags_.reverbTimeRefresh = 1;
        return;
    }
    if (element == FxRevTime) {
        if (!flags_.reverbTimeRefresh) setSetup(kReverbTime);
        return;
    }
    if (element == FxSorvoRoomSize) {
        flags_.reverbTimeRefresh = 1;
        return;
    }
    for (const SetupRow& row : kSetupRows)
        if (row.element == element) {
            if (element != HaInputGain || channel == 1) setSetup(row.id);
            if (element == FxRevBus1Level) refreshReverbMatrix(false);
            if (element == PatchFxSend) refreshReverbMatrix(true);
            return;
        }
    if (element == GtrFxType) {
        int slotPane = -1;
        followAmpType(value, &slotPane);
        // The pane of the input that holds the amp shows the new model, with or without a
        // hosted slot for it.
        const int input = channelOfInstance(1, ChGtrFxInsPrePatch, ChGtrFxInsPostPatch);
        if (input < 0) return;
        bool linked = false;
        setPaneParameter(paneOfChannel(uint16_t(input), &linked), kEffectType, ampPaneKind(value), true);
        return;
    }
    if (element == ChFxInsPrePatch || element == ChFxInsPostPatch || element == ChGtrFxInsPrePatch ||
        element == ChGtrFxInsPostPatch) {
        if (channel >= 4) return;
        bool linked = false;
        const int pane = paneOfChannel(channel, &linked);
        const int position = followInsertPatch(element, channel, value, pane, linked);
        if (position >= 0) setPaneParameter(pane, kInsertMode, position, true);
        return;
    }
    if (element == HaP48VOnf) {  // phantom power: one switch for each pair of inputs
        bool linked = false;
        const int pane = paneOfChannel(uint16_t(channel * 2), &linked);
        setPane(pane, kPhantomPower);
        if (!linked) setPane(pane + 1, kPhantomPower);
        return;
    }
    for (const PaneRow& row : kPaneRows) {
        if (row.element != element) continue;
        uint16_t input = channel;
        if (row.pre) {  // the channel is an effect instance - 1
            const int found = channelOfInstance(int32_t(channel) + 1, row.pre, row.post);
            if (found < 0) return;
            input = uint16_t(found);
        }
        bool linked = false;
        setPane(paneOfChannel(input, &linked), row.id);
        return;
    }
}

}  // namespace Kestrafin::Xhln4
