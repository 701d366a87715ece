// XH_HVL's channel panes: which host channel shows which of the six panes, the pane
// controllers' features and views, and the idle work that assigns, removes and rebuilds
// them. Host UI thread; the pane containers are also read by device changes, so every change
// of them takes the object's lock.
#include <cstring>
#include <vector>

#include "hvl.h"
#include "pane_controller.h"
#include "texts.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

struct PaneChannels {
    int count;
    int channels[2];
};

// Pane: one input, or a pair of the four.
constexpr PaneChannels kPaneTable[XH_HVL::kPanes] = {
    {1, {0, 0}}, {1, {1, 0}}, {1, {2, 0}}, {1, {3, 0}}, {2, {0, 1}}, {2, {2, 3}},
};

constexpr int kFirstInsertWindow = 2;

constexpr uint16_t kChPairOnf = 0;
constexpr uint16_t kChFaderLinkOnf = 1;
constexpr uint16_t kChPhaseOnf = 2;
constexpr uint16_t kChHpfOnf = 3;
constexpr uint16_t kChSendFxBusLevel = 11;
constexpr uint32_t kEffectStrip = 0;
constexpr uint32_t kEffectAmp = 1;

constexpr char8 kStyleOld[] = "TeskarInputHardwareAndOldStyleMixer";
constexpr char8 kStyleNew[] = "TeskarInputHardwareAndOrvane7StyleMixer";
constexpr char8 kStyleChannelSetting[] = "TeskarInputHardwareAndOldStyleMixerOnChannelSettingWindow";

std::atomic<bool> gSkinLinked{false};

bool is(const char8* a, const char8* b) {
    return a && std::strcmp(a, b) == 0;
}

bool sameText(const char16* a, const char16* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

template <class T>
T* query(FUnknown* object) {
    void* out = nullptr;
    return object && object->queryInterface(T::iid, &out) == 0 ? static_cast<T*>(out) : nullptr;
}

// The pane whose inputs feed the bus exactly, in pane order; -1 for none.
int paneOfBus(IInputBus* bus) {
    const int32 ports = bus->countPorts();
    for (int pane = 0; pane < XH_HVL::kPanes; ++pane) {
        const PaneChannels& p = kPaneTable[pane];
        if (ports != p.count) continue;
        bool match = true;
        for (int j = 0; j < p.count && match; ++j) {
            IPort* port = bus->getPort(j);
            match = port && port->isActive() && sameText(port->getName(), kInputPortNames[p.channels[j]]);
        }
        if (match) return pane;
    }
    return -1;
}

// The pane controller of ours that a holder shows, or null.
ZCustomPaneController* heldController(ICustomPaneHolder* holder) {
    FUnknown* c = nullptr;
    if (holder->getController(&c) != 0 || !c) return nullptr;
    ZCustomPaneController* ours = ZCustomPaneController::fromObject(c);
    c->release();
    return ours;
}

}  // namespace

bool XH_COMCALL XH_HVL::hasCustomPaneFeature(const char8* name, int32 pane) {
    if (!name) return false;
    if (is(name, "hasHardwareCustomPane") || is(name, "hasInserts") || is(name, "showReverb") ||
        is(name, "showSetupReverb") || is(name, "showPhaseInvert"))
        return true;
    if (is(name, "showInserts")) return flags_.insertsAvailable != 0;
    if (is(name, "showInputPad") || is(name, "showPhantomPower") || is(name, "showHighPassFilter"))
        return pane != 2 && pane != 3 && pane != 5;
    return false;
}

bool XH_COMCALL XH_HVL::getCustomPaneStyle(FUnknown** view, FUnknown* controller, int32 inChannelSettingWindow) {
    if (!skin_) return false;
    if (!gSkinLinked.exchange(true)) skin_->link("skin", skin_);
    const char8* style = inChannelSettingWindow >= 1 ? kStyleChannelSetting
                         : flags_.newStyleHost       ? kStyleNew
                                                     : kStyleOld;
    IView* built = nullptr;
    const bool ok = skin_->createView(style, controller, &built) == 0;
    if (view) *view = built;
    else if (built) built->release();
    return ok;
}

// Remembers the pane's container; the parameters themselves come with the pane page.
bool XH_COMCALL XH_HVL::createCustomPaneParameters(PValueContainer* container, int32 pane) {
    if (pane < 0 || pane >= kPanes) return false;
    std::lock_guard guard(lock_);
    paneParameters_[pane] = container;
    paneAssigned_[pane] = container != nullptr;
    return true;
}

void XH_COMCALL XH_HVL::paneContainerGone(PValueContainer* container, int32 pane) {
    if (pane < 0 || pane >= kPanes) return;
    std::lock_guard guard(lock_);
    if (paneParameters_[pane] == container) paneParameters_[pane] = nullptr;
}

bool XH_HVL::writeIfDifferent(uint16_t element, uint16_t channel, int32_t value) {
    if (!quorvel_) return false;
    int32_t now = 0;
    if (quorvel_->GetValue(element, channel, &now, 0) == S_OK && now == value) return false;
    return quorvel_->SetValue(element, channel, value, 0, 1, true) == S_OK;
}

bool XH_HVL::insertWindowOpen(int pane) const {
    IWindow* w = windows_[kFirstInsertWindow + pane];
    return w && w->isOpen();
}

void XH_HVL::forgetPane(int pane) {
    std::lock_guard guard(lock_);
    paneParameters_[pane] = nullptr;
    paneAssigned_[pane] = false;
}

// Resets the pane's first channel and takes its effects out.
void XH_HVL::removePane(int pane, ICustomPaneHolder* holder) {
    bool hadContainer;
    {
        std::lock_guard guard(lock_);
        hadContainer = paneAssigned_[pane];
    }
    if (hadContainer) {
        const uint16_t channel = uint16_t(kPaneTable[pane].channels[0]);
        for (uint16_t element : {kChPhaseOnf, kChHpfOnf, kChSendFxBusLevel}) writeIfDifferent(element, channel, 0);
        if (quorvel_) {
            quorvel_->RemoveEffect(kEffectStrip, channel);
            quorvel_->RemoveEffect(kEffectAmp, channel);
        }
        forgetPane(pane);
        if (insertWindowOpen(pane)) flags_.toggleInsertWindow[pane] = 1;
    }
    if (holder && heldController(holder)) holder->removeController();
}

void XH_HVL::addPane(int pane, ICustomPaneHolder* holder) {
    {
        std::lock_guard guard(lock_);
        if (paneAssigned_[pane]) return;
    }
    const uint16_t channel = uint16_t(kPaneTable[pane].channels[0]);
    const int32_t paired = kPaneTable[pane].count == 2 ? 1 : 0;
    writeIfDifferent(kChPairOnf, channel, paired);
    writeIfDifferent(kChFaderLinkOnf, channel, paired);
    IObjectFactory* factory = service<IObjectFactory>();
    auto* controller = new ZCustomPaneController(factory, this, pane);
    if (factory) factory->release();
    if (holder) holder->setController(static_cast<IPlugController*>(controller));
    controller->release();
}

void XH_HVL::assignPanes() {
    ++paneWork_.assigned;
    IMixerConsole* console = query<IMixerConsole>(mixerConsole_);
    if (!console) return;
    IChildList* channels = nullptr;
    if (console->getChildList("Channels", &channels) != 0 || !channels) {
        console->release();
        return;
    }
    struct Step {
        int pane;
        ICustomPaneHolder* holder;  // counted, or null
    };
    std::vector<Step> removals, additions;
    auto keep = [](ICustomPaneHolder* h) {
        if (h) h->addRef();
        return h;
    };
    bool paneTaken[kPanes] = {};
    bool channelTaken[4] = {};
    for (int32 i = 0; i < channels->countChildren(); ++i) {
        FUnknown* child = channels->getChild(i);
        IMixerChannel* channel = query<IMixerChannel>(child);
        ICustomPaneHolder* holder = channel && channel->isQualifying() ? query<ICustomPaneHolder>(child) : nullptr;
        IInputBus* bus = nullptr;
        if (holder && channel->getInputBus(&bus) == 0 && bus) {
            int pane = paneOfBus(bus);
            if (pane >= 0) {
                const PaneChannels& p = kPaneTable[pane];
                bool free = !paneTaken[pane];
                for (int j = 0; j < p.count; ++j) free = free && !channelTaken[p.channels[j]];
                if (!free) pane = -1;
            }
            if (pane < 0) {
                removals.push_back({-1, keep(holder)});
            } else {
                paneTaken[pane] = true;
                for (int j = 0; j < kPaneTable[pane].count; ++j) channelTaken[kPaneTable[pane].channels[j]] = true;
                ZCustomPaneController* shown = heldController(holder);
                bool hasContainer;
                {
                    std::lock_guard guard(lock_);
                    hasContainer = paneAssigned_[pane];
                }
                if ((hasContainer || shown) && !(hasContainer && shown)) removals.push_back({pane, keep(holder)});
                if (shown && shown->pane() != pane) {
                    removals.push_back({pane, nullptr});
                    removals.push_back({shown->pane(), keep(holder)});
                }
                additions.push_back({pane, keep(holder)});
            }
            bus->release();
        }
        if (holder) holder->release();
        if (channel) channel->release();
    }
    channels->release();
    console->release();
    for (int pane = 0; pane < kPanes; ++pane) {
        std::lock_guard guard(lock_);
        if (!paneTaken[pane] && paneAssigned_[pane]) removals.push_back({pane, nullptr});
    }

    for (const Step& s : removals) {
        if (s.pane >= 0) removePane(s.pane, s.holder);
        else if (s.holder && heldController(s.holder)) s.holder->removeController();
    }
    for (const Step& s : additions) addPane(s.pane, s.holder);
    for (const Step& s : removals)
        if (s.holder) s.holder->release();
    for (const Step& s : additions)
        if (s.holder) s.holder->release();
}

// Visits the holders of the mixer's "Channels" that show one of our controllers.
template <class F>
void XH_HVL::forEachPaneHolder(F visit) {
    IMixerConsole* console = query<IMixerConsole>(mixerConsole_);
    if (!console) return;
    IChildList* channels = nullptr;
    if (console->getChildList("Channels", &channels) == 0 && channels) {
        for (int32 i = 0; i < channels->countChildren(); ++i) {
            ICustomPaneHolder* holder = query<ICustomPaneHolder>(channels->getChild(i));
            if (!holder) continue;
            if (ZCustomPaneController* shown = heldController(holder)) visit(holder, shown->pane());
            holder->release();
        }
        channels->release();
    }
    console->release();
}

// No device value changes here.
void XH_HVL::removePanes() {
    ++paneWork_.removed;
    forEachPaneHolder([](ICustomPaneHolder* holder, int) { holder->removeController(); });
    {
        std::lock_guard guard(lock_);
        paneParameters_.fill(nullptr);
        paneAssigned_.fill(false);
    }
    for (int pane = 0; pane < kPanes; ++pane)
        if (insertWindowOpen(pane)) flags_.toggleInsertWindow[pane] = 1;
}

// New controllers for the same panes, so the host asks the features again.
void XH_HVL::rebuildPanes() {
    ++paneWork_.rebuilt;
    forEachPaneHolder([this](ICustomPaneHolder* holder, int pane) {
        holder->removeController();
        IObjectFactory* factory = service<IObjectFactory>();
        auto* controller = new ZCustomPaneController(factory, this, pane);
        if (factory) factory->release();
        holder->setController(static_cast<IPlugController*>(controller));
        controller->release();
    });
}

}  // namespace Kestrafin::Xhln4
