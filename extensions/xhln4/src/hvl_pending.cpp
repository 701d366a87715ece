// XH_HVL operations whose work belongs to the set-up page and the channel panes' parameters.
// Until those are in place they answer as a main object without a device does; device
// changes already move the hosted slots.
#include "hvl.h"
#include "pvalue_container.h"

namespace Kestrafin::Xhln4 {

bool XH_COMCALL XH_HVL::hasSetupFeature(const char8*) { return false; }
// Remembers the window's container; the parameters themselves come with the set-up page.
bool XH_COMCALL XH_HVL::createSetupParameters(PValueContainer* container, FUnknown*) {
    std::lock_guard guard(lock_);
    setupParameters_ = container;
    return true;
}
bool XH_COMCALL XH_HVL::setupParameterChanged(FUnknown*, int32) { return false; }
bool XH_COMCALL XH_HVL::setupValueFromText(uint16, uint16, const char16*, int32*) { return false; }

bool XH_COMCALL XH_HVL::customPaneParameterChanged(FUnknown*, int32, int32) { return false; }

// Device thread: the containers and slots it reaches are guarded by the object's lock.
// The hosted slots follow the reverb type and the insert patches; the rest of the set-up and
// pane parameters come with their pages.
bool XH_HVL::onMemoryChanged(uint16_t element, uint16_t channel, int32_t value, const char16_t*) {
    if (!quorvel_) return true;
    constexpr uint16_t kFxRevType = 50;
    constexpr uint16_t kGtrFxType = 88;
    constexpr int32 kReverbType = 3104, kInsertMode = 10008, kEffectType = 10012;
    if (element == kFxRevType) {
        if (attachReverbOfType(value)) {
            std::lock_guard guard(lock_);
            if (setupParameters_) setParameter(setupParameters_->findParameter(kReverbType), value, true);
            flags_.reverbTimeRefresh = 1;
        }
    } else if (element == kGtrFxType) {
        int pane = -1;
        if (followAmpType(value, &pane)) {
            std::lock_guard guard(lock_);
            if (pane >= 0 && paneParameters_[size_t(pane)])
                setParameter(paneParameters_[size_t(pane)]->findParameter(kEffectType), value + 1, true);
        }
    } else if ((element == 5 || element == 6 || element == 161 || element == 162) && channel < 4) {
        bool linked = false;
        const int pane = paneOfChannel(channel, &linked);
        const int position = followInsertPatch(element, channel, value, pane, linked);
        std::lock_guard guard(lock_);
        if (position >= 0 && pane < kPanes && paneParameters_[size_t(pane)])
            setParameter(paneParameters_[size_t(pane)]->findParameter(kInsertMode), position, true);
    }
    return true;
}

}  // namespace Kestrafin::Xhln4
