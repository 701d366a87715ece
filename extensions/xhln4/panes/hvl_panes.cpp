// XH_HVL's channel panes: which host channel shows which of the six panes, the pane
// controllers' features, views and parameters, the insert state of a channel and the
// inserts the panes ask for, and the idle work that assigns, removes and rebuilds
// them. Host UI thread; the pane containers are also read by device changes, so every change
// of them takes the object's lock.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devparam/effect_kinds.h"
#include "extbase/query.h"
#include "hvl.h"
#include "pane_controller.h"
#include "pane_table.h"
#include "parameter_ids.h"
#include "texts.h"
#include "value_texts.h"
#include "xhclient/elements.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

using namespace PaneParam;

// Pane parameters in creation order (10006 is never made): the device element each shows
// (0 where it shows none) and, for the amp output levels, the insert kind they belong to.
struct PaneParameter {
    int32 id;
    const char8* name;
    enum Kind { Plain, Range, List } kind;
    uint16_t element;
    int32_t ampKind;
};
// A single table drives both the creation loop and the lookups by id. An ampKind of 1 to 4 is
// compared with the kind of the channel's insert before an output level is written; 0 marks rows
// that are not amp levels.
constexpr PaneParameter kPaneParameters[] = {
    {kPhaseInvert, "phaseInvert", PaneParameter::Plain, xh::client::ChPhaseOnf, 0},
    {kHighPassFilter, "highPassFilter", PaneParameter::Plain, xh::client::ChHpfOnf, 0},
    {kReverbSend, "reverbSend", PaneParameter::List, xh::client::ChSendFxBusLevel, 0},
    {kEditReverb, "editReverb", PaneParameter::Plain, 0, 0},
    {kPagePhones, "pagePhones", PaneParameter::Plain, 0, 0},
    {kPageReverb, "pageReverb", PaneParameter::Plain, 0, 0},
    {kPhantomPower, "phantomPower", PaneParameter::Plain, xh::client::HaP48VOnf, 0},
    {kInsertMode, "insertMode", PaneParameter::Range, 0, 0},
    {kDriveAmount, "driveAmount", PaneParameter::List, xh::client::FxCompDrive, 0},
    {kMorphFactor, "morphFactor", PaneParameter::List, xh::client::FxMorphValue, 0},
    {kEditInsert, "editInsert", PaneParameter::Plain, 0, 0},
    {kEffectType, "effectType", PaneParameter::List, 0, 0},
    {kCleanOutput, "gcleanOutputLevel", PaneParameter::List, xh::client::GtrFxCleanOutput, 1},
    {kCrunchOutput, "gcrunchOutputLevel", PaneParameter::List, xh::client::GtrFxCrunchOutput, 2},
    {kLeadOutput, "gleadOutputLevel", PaneParameter::List, xh::client::GtrFxLeadOutput, 3},
    {kDriveOutput, "gdriveOutputLevel", PaneParameter::List, xh::client::GtrFxDriveOutput, 4},
};

// The resource check's answer that refuses an insert.
constexpr HRESULT kResourcesFull = 256;


// These names go to skin_->createView as they are, so each must match a view name in the skin.
constexpr char8 kStyleOld[] = "TeskarInputHardwareAndOldStyleMixer";
constexpr char8 kStyleNew[] = "TeskarInputHardwareAndOrvane7StyleMixer";
constexpr char8 kStyleChannelSetting[] = "TeskarInputHardwareAndOldStyleMixerOnChannelSettingWindow";

// Shared by every XH_HVL object in the process: the exchange in getCustomPaneStyle lets just the
// first call link the skin.
std::atomic<bool> gSkinLinked{false};

bool is(const char8* a, const char8* b) {
    return a && std::strcmp(a, b) == 0;
}

// The pane whose inputs feed the bus exactly, in pane order; -1 for none.
int paneOfBus(IInputBus* bus) {
    // The port count must be equal, so a one-port bus cannot match a two-channel pane. The ports
    // must also come in the table's channel order, and a null or inactive port rules the pane out.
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
    // getController hands over a counted reference, which is released here. The returned pointer
    // is therefore borrowed: it is good while the holder keeps the controller, and callers must
    // not release it.
    FUnknown* c = nullptr;
    if (holder->getController(&c) != 0 || !c) return nullptr;
    ZCustomPaneController* ours = ZCustomPaneController::fromObject(c);
    c->release();
    return ours;
}

}  // namespace

// Names not listed here answer false. The answer for showInserts follows a flag that can change,
// and the host learns of a change through the new controllers rebuildPanes makes.
bool XH_COMCALL XH_HVL::hasCustomPaneFeature(const char8* name, int32 pane) {
    if (!name) return false;
    if (is(name, "hasHardwareCustomPane") || is(name, "hasInserts") || is(name, "showReverb") ||
        is(name, "showSetupReverb") || is(name, "showPhaseInvert"))
        return true;
    if (is(name, "showInserts")) return flags_.insertsAvailable != 0;
    // Panes 2, 3 and 5 have no input pad, phantom power or high-pass control.
    if (is(name, "showInputPad") || is(name, "showPhantomPower") || is(name, "showHighPassFilter"))
        return pane != 2 && pane != 3 && pane != 5;
    return false;
}

bool XH_COMCALL XH_HVL::getCustomPaneStyle(FUnknown** view, FUnknown* controller, int32 inChannelSettingWindow) {
    if (!skin_) return false;
    if (!gSkinLinked.exchange(true)) skin_->link("skin", skin_);
    // The channel setting window decides first: with inChannelSettingWindow at 1 or more,
    // newStyleHost has no influence.
    const char8* style = inChannelSettingWindow >= 1 ? kStyleChannelSetting
                         : flags_.newStyleHost       ? kStyleNew
                                                     : kStyleOld;
    IView* built = nullptr;
    const bool ok = skin_->createView(style, controller, &built) == 0;
    // The caller takes over the view's reference. Without an out pointer nobody would own the
    // view, so it is released at once.
    if (view) *view = built;
    else if (built) built->release();
    return ok;
}

// Registers the host's container for the pane, then fills it. Results of the single creations are
// ignored, so true means just that the pane number was valid. A null container clears the pane's
// assignment and creates nothing.
bool XH_COMCALL XH_HVL::createCustomPaneParameters(PValueContainer* container, int32 pane) {
    if (pane < 0 || pane >= kPanes) return false;
    {
        std::lock_guard guard(lock_);
        paneParameters_[pane] = container;
        // Kept apart from the pointer on purpose of state: paneContainerGone clears the pointer
        // alone, so a pane can still count as assigned when its container has gone. addPane and
        // assignPanes go by this flag.
        paneAssigned_[pane] = container != nullptr;
    }
    for (const PaneParameter& p : kPaneParameters) createCustomPaneParameter(p.id, container, pane);
    return true;
}

bool XH_HVL::setPaneParameter(int pane, int32 id, int32 value, bool notify) {
    // The lock is held from the null check through the write, so paneContainerGone cannot clear
    // the pointer in between.
    std::lock_guard guard(lock_);
    if (pane < 0 || pane >= kPanes || !paneParameters_[size_t(pane)]) return false;
    return setParameter(paneParameters_[size_t(pane)]->findParameter(id), value, notify);
}

// Turns the device's amp type into the kind used by the effect type list. An amp type without a
// kind gives kChannelEffectTypeCount, one past the last kind insertEffect accepts.
int32_t XH_HVL::ampPaneKind(int32_t ampType) {
    const int32_t kind = devparam::ChannelEffectType(devparam::kInsertAmp, ampType);
    return kind >= 0 ? kind : devparam::kChannelEffectTypeCount;
}

// Finds a channel's insert from its patch elements. Position is 0 for none, 1 for post and 2 for
// pre; kind is 0 for the strip and the amp's kind otherwise. Instances count from 1, and callers
// subtract 1 to address the effect's elements: pre 3 with post 0 gives instance 3 at position 2,
// and its parameters are read at index 2. False leaves the state untouched.
bool XH_HVL::readInsertState(uint16_t channel, InsertState* state) {
    const auto read = [this](uint16_t element, uint16_t ch) {
        int32_t v = 0;
        // A missing device or a failed read counts as 0, so it looks the same as an empty patch.
        return quorvel_ && quorvel_->GetValue(element, ch, &v, 0) == S_OK ? v : 0;
    };
    int32_t pre = read(xh::client::ChFxInsPrePatch, channel), post = read(xh::client::ChFxInsPostPatch, channel);
    int32_t kind = 0;
    // The amp patches are looked at only when both strip patches are 0, so a strip insert takes
    // precedence.
    if (pre == 0 && post == 0) {
        pre = read(xh::client::ChGtrFxInsPrePatch, channel);
        post = read(xh::client::ChGtrFxInsPostPatch, channel);
        if (pre == 0 && post == 0) {
            *state = InsertState{};
            return true;
        }
        // The amp type is read at index 0 whatever the channel, and insertEffect writes it there
        // too.
        kind = ampPaneKind(read(xh::client::GtrFxType, 0));
    }
    // Pre and post both set, or a negative value, fits neither case and is reported as unreadable.
    if (pre > 0 && post == 0) *state = InsertState{pre, 2, kind};
    else if (pre == 0 && post > 0) *state = InsertState{post, 1, kind};
    else return false;
    return true;
}

// Mode uses the same numbers as InsertState's position: 0 takes the effect out, 1 inserts it post,
// 2 pre. Kind 0 selects the strip, each higher kind the amp.
bool XH_HVL::insertEffect(int32_t mode, int32_t kind, uint16_t channel) {
    if (!quorvel_ || kind < 0 || kind >= devparam::kChannelEffectTypeCount) return false;
    const uint32_t type = kind == 0 ? devparam::kInsertStrip : devparam::kInsertAmp;
    if (mode == 0) return quorvel_->RemoveEffect(type, channel) == S_OK;
    if (mode != 1 && mode != 2) return false;
    const HRESULT resources = quorvel_->CheckEffectResources(type, channel);
    // Resources are checked before anything is removed, so a refusal leaves the present effect in
    // place. kResourcesFull needs its own test because 256 is a positive HRESULT, which FAILED
    // does not catch.
    if (FAILED(resources) || resources == kResourcesFull) return false;
    // A channel carries one type at a time, so the other type goes first. Its result is ignored,
    // since there may have been nothing to remove.
    quorvel_->RemoveEffect(type == devparam::kInsertStrip ? devparam::kInsertAmp : devparam::kInsertStrip, channel);
    const bool inserted = quorvel_->InsertEffect(type, channel, mode == 1 ? 1 : 0) == S_OK;
    if (type == devparam::kInsertAmp) writeIfDifferent(xh::client::GtrFxType, 0, devparam::AmpKindOfChannelEffect(kind));
    return inserted;
}

// Makes one pane parameter, or takes the one already in the container, then loads its present
// value from the device or from the window state. False means that there is no parameter; a value
// that could not be read still gives true.
bool XH_HVL::createCustomPaneParameter(int32 id, PValueContainer* container, int32 pane) {
    if (!quorvel_ || !container || pane < 0 || pane >= kPanes) return false;
    const PaneParameter* row = nullptr;
    for (const PaneParameter& p : kPaneParameters)
        if (p.id == id) row = &p;
    if (!row) return false;
    const PaneChannels& channels = kPaneTable[pane];
    // A two-channel pane shows the values of its first channel.
    const uint16_t first = uint16_t(channels.channels[0]);
    FUnknown* parameter = nullptr;
    {
        std::lock_guard guard(lock_);
        parameter = container->findParameter(id);
        // The container may already hold the id, for instance when the host calls again with the
        // same container; looking first avoids a duplicate.
        if (!parameter) {
            switch (row->kind) {
            case PaneParameter::Plain:
                parameter = container->addParameter(id, row->name);
                break;
            case PaneParameter::Range:
                parameter = container->addRangeParameter(id, row->name, 2, 1);
                break;
            case PaneParameter::List:
                if (id == kEffectType)
                    parameter = container->addListParameter(id, row->name,
                                                            channels.count == 2 ? kStereoEffectTypeTexts : kEffectTypeTexts);
                else
                    parameter = container->addListParameter(id, row->name, processValueTexts(row->element).array());
                break;
            }
        }
    }
    if (!parameter) return false;
    // The default comes before the device value below, so a list whose element is not read, such
    // as driveAmount on a channel without an insert, still has its element's initial value as
    // default.
    if (row->kind == PaneParameter::List && id != kEffectType)
        setParameterDefault(parameter, processValueTexts(row->element).initial);

    InsertState state;
    switch (id) {
    case kPhaseInvert:
    case kHighPassFilter:
    case kReverbSend:
        readIntoParameter(parameter, row->element, first);
        break;
    case kPhantomPower:
        // Phantom power is switched for pairs of channels: channels 0 and 1 both give index 0,
        // channels 2 and 3 give index 1.
        readIntoParameter(parameter, row->element, uint16_t(first / 2));
        break;
    case kEditReverb: {
        IWindow* reverb = windows_[kReverbWindow];
        setParameter(parameter, reverb && reverb->isOpen() ? 1 : 0, true);
        break;
    }
    case kEditInsert:
        setParameter(parameter, insertWindowOpen(pane) ? 1 : 0, true);
        break;
    case kInsertMode:
        if (readInsertState(first, &state)) setParameter(parameter, state.position, true);
        break;
    case kEffectType:
        if (readInsertState(first, &state)) setParameter(parameter, std::max(state.kind, 0), true);
        // A negative kind stands for no effect; the list starts at 0, so it shows its first entry.
        break;
    case kDriveAmount:
    case kMorphFactor:
        // Nothing inserted: no instance, no value to show.
        if (readInsertState(first, &state) && state.instance > 0)
            readIntoParameter(parameter, row->element, uint16_t(state.instance - 1));
        break;
    default:  // the amp output levels
        // pagePhones and pageReverb also arrive here and are skipped as Plain. The position test
        // keeps instance - 1 from being used for a channel without an insert.
        if (row->kind == PaneParameter::List && readInsertState(first, &state) && state.position != 0 &&
            state.kind != -1)
            readIntoParameter(parameter, row->element, uint16_t(state.instance - 1));
        break;
    }
    return true;
}

// Carries a control's change to the device or to a window. Changes that arrive while a device
// value is being shown are dropped, so that value is not written back. Window changes are left as
// flags for the idle work. False covers refusals as well as changes that needed no write.
bool XH_COMCALL XH_HVL::customPaneParameterChanged(FUnknown* parameter, int32 id, int32 pane) {
    if (!quorvel_ || pane < 0 || pane >= kPanes || showingDeviceValue()) return false;
    {
        std::lock_guard guard(lock_);
        if (!paneParameters_[size_t(pane)]) return false;
    }
    const PaneChannels& channels = kPaneTable[pane];
    const uint16_t first = uint16_t(channels.channels[0]);
    const int32 value = parameterValue(parameter);
    InsertState state;
    switch (id) {
    case kPhaseInvert: {
        const bool wrote = writeIfDifferent(xh::client::ChPhaseOnf, first, value);
        // A two-channel pane inverts both channels, but the result reports the first one alone.
        if (channels.count == 2) writeIfDifferent(xh::client::ChPhaseOnf, uint16_t(channels.channels[1]), value);
        return wrote;
    }
    case kHighPassFilter:
        return writeIfDifferent(xh::client::ChHpfOnf, first, value);
    case kReverbSend:
        return writeIfDifferent(xh::client::ChSendFxBusLevel, first, value);
    case kEditReverb: {
        IWindow* reverb = windows_[kReverbWindow];
        // The flag toggles, so it is raised only when the wanted state differs from the window's;
        // otherwise an open window would be closed by a request to open it.
        if ((value != 0) != (reverb && reverb->isOpen())) flags_.toggleReverbWindow = 1;
        return true;
    }
    case kPhantomPower:
        // Accepted without a device write; the control does not switch phantom power.
        return true;
    case kPageReverb: {
        if (value == 0) return false;
        IWindow* setup = windows_[kSetupWindow];
        if (setup && setup->isOpen()) {
            // An open setup window is brought forward and switched through its own page parameter.
            // When it is closed, the page is stored in setupPage_ and the toggle flag asks for the
            // window.
            setup->activate();
            std::lock_guard guard(lock_);
            return setupParameters_ && setParameter(setupParameters_->findParameter(SetupParam::kPageSelectRR), 1, true);
        }
        flags_.toggleSetupWindow = 1;
        setupPage_ = 0;
        return true;
    }
    case kInsertMode: {
        if (!readInsertState(first, &state) || value == state.position) return false;
        // A move keeps the effect: an amp of kind 3 going from pre to post calls insertEffect(1,
        // 3, first).
        int32_t kind = state.kind;
        if (state.position != 0) {
            // The insert window is closed before its effect is taken out below.
            if (value == 0)
                if (IWindow* w = windows_[size_t(kFirstInsertWindow + pane)]; w && w->isOpen()) w->close();
        } else {
            // A first insert begins with the strip, kind 0, and the effect type control is set to
            // match.
            setPaneParameter(pane, kEffectType, 0, false);
            kind = 0;
        }
        if (insertEffect(value, kind, first)) return true;
        // Refused: the control shows where the channel's effect really is.
        InsertState now;
        setParameter(parameter, readInsertState(first, &now) ? now.position : 0, false);
        return false;
    }
    case kDriveAmount:
    case kMorphFactor:
        if (!readInsertState(first, &state) || state.instance <= 0) return false;
        return writeIfDifferent(id == kDriveAmount ? xh::client::FxCompDrive : xh::client::FxMorphValue, uint16_t(state.instance - 1), value);
    case kEditInsert:
        if ((value != 0) != insertWindowOpen(pane)) flags_.toggleInsertWindow[size_t(pane)] = 1;
        return true;
    case kEffectType: {
        const int32_t kind = value;
        if (readInsertState(first, &state)) {
            const HRESULT resources = quorvel_->CheckEffectResources(kind >= 1 ? devparam::kInsertAmp : devparam::kInsertStrip, first);
            if (!FAILED(resources) && resources != kResourcesFull && kind != state.kind) {
                // With nothing inserted, the choice is accepted without touching the device.
                // Otherwise the new kind goes in at the position the old one had.
                const bool inserted = state.position == 0 || insertEffect(state.position, kind, first);
                if (inserted) {
                    if (IWindow* w = windows_[size_t(kFirstInsertWindow + pane)]; w && w->isOpen()) {
                        // The open window belongs to the former effect, so it is closed here and
                        // the flag asks for it to be opened again for the new one.
                        flags_.reopenInsertWindow[size_t(pane)] = 1;
                        w->close();
                    }
                    return true;
                }
            }
        }
        // Refused: the control shows the effect the channel really has.
        InsertState now;
        const bool read = readInsertState(first, &now);
        // If the second read fails, the kind from the first read is shown instead.
        setParameter(parameter, read ? std::max(now.kind, 0) : std::max(state.kind, 0), false);
        return false;
    }
    default:
        for (const PaneParameter& p : kPaneParameters)
            if (p.id == id && p.ampKind > 0) {
                // An output level is written just for the amp kind that is inserted: with kind 2
                // on the channel, gcrunchOutputLevel is written and gleadOutputLevel (3) is
                // refused.
                if (!readInsertState(first, &state) || state.position == 0 || state.kind != p.ampKind) return false;
                return writeIfDifferent(p.element, uint16_t(state.instance - 1), value);
            }
        return false;
    }
}

void XH_COMCALL XH_HVL::paneContainerGone(PValueContainer* container, int32 pane) {
    if (pane < 0 || pane >= kPanes) return;
    std::lock_guard guard(lock_);
    // The comparison keeps a late notice from a replaced container from clearing its successor.
    if (paneParameters_[pane] == container) paneParameters_[pane] = nullptr;
}

bool XH_HVL::writeIfDifferent(uint16_t element, uint16_t channel, int32_t value) {
    if (!quorvel_) return false;
    int32_t now = 0;
    // True is returned just for a write that succeeded, so an equal value and a failed write both
    // give false. If the present value cannot be read, the write is tried anyway.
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
    // The device is reset just for an assigned pane, so a second removal of the same pane in one
    // run writes nothing more.
    if (hadContainer) {
        const uint16_t channel = uint16_t(kPaneTable[pane].channels[0]);
        for (uint16_t element : {xh::client::ChPhaseOnf, xh::client::ChHpfOnf, xh::client::ChSendFxBusLevel}) writeIfDifferent(element, channel, 0);
        if (quorvel_) {
            quorvel_->RemoveEffect(devparam::kInsertStrip, channel);
            quorvel_->RemoveEffect(devparam::kInsertAmp, channel);
        }
        forgetPane(pane);
        if (insertWindowOpen(pane)) flags_.toggleInsertWindow[pane] = 1;
    }
    if (holder && heldController(holder)) holder->removeController();
}

void XH_HVL::addPane(int pane, ICustomPaneHolder* holder) {
    {
        std::lock_guard guard(lock_);
        // assignPanes queues an addition for every matched pane; this return leaves those that are
        // already in place untouched. The flag itself is set later, when
        // createCustomPaneParameters is called with a container.
        if (paneAssigned_[pane]) return;
    }
    const uint16_t channel = uint16_t(kPaneTable[pane].channels[0]);
    const int32_t paired = kPaneTable[pane].count == 2 ? 1 : 0;
    writeIfDifferent(xh::client::ChPairOnf, channel, paired);
    writeIfDifferent(xh::client::ChFaderLinkOnf, channel, paired);
    IObjectFactory* factory = service<IObjectFactory>();
    auto* controller = new ZCustomPaneController(factory, this, pane);
    if (factory) factory->release();
    if (holder) holder->setController(static_cast<IPlugController*>(controller));
    // Drops the reference from new; from here on the holder's reference keeps the controller.
    controller->release();
}

// Matches the mixer's channels with panes in two phases. The scan only records steps; afterwards
// all removals run, then all additions. Removal resets a pane's first channel and takes out its
// effects, so running it after an addition could undo the new pane's setup.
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
        // Each recorded step owns a reference, because the scan releases its own holder before the
        // steps run.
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
                // The first channel in the mixer's order wins. A later one that wants the same
                // pane, or a pane sharing one of its input channels, falls back to -1 and loses
                // our controller.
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
                // True when just one of the two exists: the pane is assigned but this holder does
                // not show it, or the holder shows a controller without an assigned pane. Removing
                // it first lets the addition start afresh.
                if ((hasContainer || shown) && !(hasContainer && shown)) removals.push_back({pane, keep(holder)});
                // The holder shows another pane than its bus now asks for. Both the wanted pane
                // and the shown one are cleared, the latter together with the controller.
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
        // Assigned panes whose inputs no channel uses any more; there is no holder left to clear
        // for them.
        if (!paneTaken[pane] && paneAssigned_[pane]) removals.push_back({pane, nullptr});
    }

    for (const Step& s : removals) {
        // Pane -1 takes the controller off without changing the device.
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
    // The pane number is passed by value and the holder's reference is kept during the visit, so a
    // visitor may remove or replace the controller.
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
    // Unlike removePane, this leaves pairing, levels and inserts on the device as they are. The
    // assigned flags must be cleared, or a later addPane would skip every pane.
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
        // The pane stays assigned and addPane is bypassed, so neither pairing nor fader link is
        // written again.
        holder->removeController();
        IObjectFactory* factory = service<IObjectFactory>();
        auto* controller = new ZCustomPaneController(factory, this, pane);
        if (factory) factory->release();
        holder->setController(static_cast<IPlugController*>(controller));
        controller->release();
    });
}

}  // namespace Kestrafin::Xhln4
