// XH_HVL's 13 hosted plug-in slots: loading them when the device is taken, attaching the
// ones in use to the device memory (the reverb by type, strips and amps by insert patch),
// their processing set-up, and the reverb and insert editor windows.
//
// The UI thread loads and releases slots; device changes attach and detach them on the
// thread that changed the value (a plug-in switches its device memory on its own UI-thread
// timer; the slot's mark moves at once). The slot array and the marks are read and written
// under the object's lock; the UI thread never holds it while it calls into a plug-in.
#include <cstdio>
#include <string>

#include "custom_pane_plugin.h"
#include "extbase/query.h"
#include "hvl.h"
#include "pane_table.h"
#include "parameter_ids.h"
#include "pvalue_container.h"
#include "xh/effect_class_ids.h"
#include "xh/link_ids.h"
#include "xhclient/elements.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

constexpr int32 kReverbMark = 255;
constexpr int32 kFree = -1;

constexpr char8 kVendor[] = "Kestrafin Media Technologies";
constexpr char8 kProduct[] = "Kestrafin XH-LN4";

// One record per plug-in, by its row of the effect class-id table: its processor class and its
// controller class in the legacy form ("QPN", the four-character id and the first nine
// characters of the row's name, lower case: the row's processor id).
struct PluginRecord {
    const char8* name;
    xh::ids::effects::EffectRow row;
    FUID processor() const { return FUID(xh::ids::link::kClsidLinkedProcessors[row]); }
    FUID legacyController() const { return FUID(xh::ids::effects::ProcessorClassId(row)); }
};

const PluginRecord kRecords[] = {
    {"Sorvo Hall", xh::ids::effects::kHallRow},
    {"Sorvo Room", xh::ids::effects::kRoomRow},
    {"Sorvo Plate", xh::ids::effects::kPlateRow},
    {"Kaleo Strip [m]", xh::ids::effects::kStripMonoRow},
    {"Kaleo Strip [s]", xh::ids::effects::kStripStereoRow},
    {"Tubeline - CLEAN", xh::ids::effects::kCleanRow},
    {"Tubeline - CRUNCH", xh::ids::effects::kCrunchRow},
    {"Tubeline - LEAD", xh::ids::effects::kLeadRow},
    {"Tubeline - DRIVE", xh::ids::effects::kDriveRow},
};

// Slot -> record: three reverbs, four mono strips, two stereo strips, four amps.
const PluginRecord& recordOf(int slot) {
    static const int map[XH_HVL::kHostedSlots] = {0, 1, 2, 3, 3, 3, 3, 4, 4, 5, 6, 7, 8};
    return kRecords[map[slot]];
}

const char8* effectNameOf(int slot) {
    static const char8* const amps[4] = {"Tubeline - CLEAN", "Tubeline - CRUNCH", "Tubeline - LEAD", "Tubeline - DRIVE"};
    return slot <= 8 ? "Channel Strip" : amps[slot - 9];
}

Link::ITeskarPlugin* linkOf(CustomPaneQpnPlugin* slot) {
    return slot ? query<Link::ITeskarPlugin>(slot->component()) : nullptr;
}

std::u16string wideTitle(const std::string& s) {
    return std::u16string(s.begin(), s.end());  // 7-bit texts
}

}  // namespace

bool XH_HVL::attachPluginToDevice(CustomPaneQpnPlugin* slot, xh::client::IXHQuorvel* memory, uint16_t channel,
                                  int32 mark) {
    Link::ITeskarPlugin* link = linkOf(slot);
    if (!link) return false;
    link->attachDeviceMemory(memory, channel, 0);
    link->setHardwareActive(1);
    link->release();
    slot->assignment = mark;
    return true;
}

void XH_HVL::detachSlot(CustomPaneQpnPlugin* slot) {
    if (!slot) return;
    if (Link::ITeskarPlugin* link = linkOf(slot)) {
        link->attachDeviceMemory(nullptr, 0, 0);
        link->setHardwareActive(0);
        link->release();
    }
    slot->assignment = kFree;
    slot->releaseCurrentItem();
}

void XH_HVL::beginHostedSlots() {
    for (CustomPaneQpnPlugin*& slot : loadingSlots_)
        if (slot) slot->release(), slot = nullptr;
    nextSlot_ = 0;
    pluginsLoaded_ = 0;
    slotsLoading_ = true;
}

void XH_HVL::loadNextHostedSlot() {
    if (!slotsLoading_) return;
    // At most one plug-in loads per call; a slot whose plug-in is missing costs next to nothing.
    bool loadedOne = false;
    while (nextSlot_ < kHostedSlots && !loadedOne) {
        const int i = nextSlot_++;
        const PluginRecord& record = recordOf(i);
        auto* slot = new CustomPaneQpnPlugin2;
        if (slot->load(record.processor(), record.legacyController(), context_)) {
            slot->name = record.name;
            slot->vendor = kVendor;
            detachSlot(slot);
            loadingSlots_[size_t(i)] = slot;
            loadedOne = true;
            ++pluginsLoaded_;
        } else {
            slot->release();
        }
    }
    if (nextSlot_ < kHostedSlots) return;
    slotsLoading_ = false;
    std::array<CustomPaneQpnPlugin*, kHostedSlots> loaded = loadingSlots_;
    loadingSlots_.fill(nullptr);
    int32_t type = -1;
    // Only the three reverb slots serve a reverb type.
    if (quorvel_ && quorvel_->GetValue(xh::client::FxRevType, 0, &type, 0) == S_OK && type >= 0 && type <= 2)
        if (CustomPaneQpnPlugin* reverb = loaded[size_t(type)]) attachPluginToDevice(reverb, quorvel_, 0, kReverbMark);
    std::array<CustomPaneQpnPlugin*, kHostedSlots> old;
    {
        std::lock_guard guard(lock_);
        old = slots_;
        slots_ = loaded;
    }
    for (CustomPaneQpnPlugin* slot : old)
        if (slot) detachSlot(slot), slot->release();
}

void XH_HVL::releaseHostedSlots() {
    slotsLoading_ = false;
    for (CustomPaneQpnPlugin*& slot : loadingSlots_)
        if (slot) detachSlot(slot), slot->release(), slot = nullptr;
    std::array<CustomPaneQpnPlugin*, kHostedSlots> old;
    {
        std::lock_guard guard(lock_);
        old = slots_;
        slots_.fill(nullptr);
    }
    for (CustomPaneQpnPlugin* slot : old)
        if (slot) detachSlot(slot), slot->release();
}

void XH_HVL::prepareSlotsForRate(uint32_t rate) {
    for (CustomPaneQpnPlugin* slot : slots_) {
        if (!slot) break;
        if (Qpn::IAudioProcessor* processor = slot->processor()) {
            Qpn::ProcessSetup setup = hostedProcessSetup(double(rate));
            processor->setupProcessing(&setup);
            processor->setProcessing(false);
        }
    }
}

// Device thread (or the writer's): the reverb slot follows FxRevType.
bool XH_HVL::attachReverbOfType(int32_t type) {
    if (type < 0 || type > 2) return false;
    std::lock_guard guard(lock_);
    bool attached = false;
    for (int i = 0; i < 3; ++i) {
        CustomPaneQpnPlugin* slot = slots_[size_t(i)];
        if (i == type) attached = slot && attachPluginToDevice(slot, quorvel_, 0, kReverbMark);
        else detachSlot(slot);
    }
    return attached;
}

// The pane a device change of `channel` belongs to: the pane of the channel, or of the pair
// that holds it while the channel is linked; the channel itself when no pane matches.
int XH_HVL::paneOfChannel(uint16_t channel, bool* linked) {
    int32_t pair = 0;
    *linked = quorvel_ && quorvel_->GetValue(xh::client::ChPairOnf, channel, &pair, 0) == S_OK && pair != 0;
    const int first = *linked ? (channel & ~1) : channel;
    const int count = *linked ? 2 : 1;
    for (int pane = 0; pane < kPanes; ++pane)
        if (kPaneTable[pane].count == count && kPaneTable[pane].channels[0] == first) return pane;
    return channel;
}

// The insert position the pane shows after a patch change: 2 pre, 1 post, 0 none; -1 for no
// result (an inconsistent patch).
int XH_HVL::followInsertPatch(uint16_t element, uint16_t channel, int32_t value, int pane, bool linked) {
    if (!quorvel_) return -1;
    const bool amp = element == xh::client::ChGtrFxInsPrePatch || element == xh::client::ChGtrFxInsPostPatch;
    const uint16_t pre = amp ? xh::client::ChGtrFxInsPrePatch : xh::client::ChFxInsPrePatch;
    const uint16_t post = amp ? xh::client::ChGtrFxInsPostPatch : xh::client::ChFxInsPostPatch;
    int first, last;
    if (amp) {
        // An unreadable type looks at every amp slot; a type no model has, at none.
        int32_t type = 0;
        if (quorvel_->GetValue(xh::client::GtrFxType, 0, &type, 0) != S_OK) first = 9, last = 12;
        else if (type >= 0 && type <= 3) first = last = 9 + type;
        else first = 1, last = 0;
    } else if (linked) {
        first = 7, last = 8;
    } else {
        first = 3, last = 6;
    }
    const bool isPre = element == pre;
    int32_t other = 0;
    quorvel_->GetValue(isPre ? post : pre, channel, &other, 0);

    std::lock_guard guard(lock_);
    auto markedSlot = [&]() -> CustomPaneQpnPlugin* {
        for (int i = first; i <= last; ++i)
            if (slots_[size_t(i)] && slots_[size_t(i)]->assignment == pane) return slots_[size_t(i)];
        return nullptr;
    };
    if (value != 0) {
        if (value < 0 || other != 0) return -1;
        CustomPaneQpnPlugin* slot = markedSlot();
        for (int i = first; !slot && i <= last; ++i)
            if (slots_[size_t(i)] && slots_[size_t(i)]->assignment == kFree) slot = slots_[size_t(i)];
        if (slot && flags_.deviceAnswered) attachPluginToDevice(slot, quorvel_, uint16_t(value - 1), pane);
        return isPre ? 2 : 1;
    }
    if (other != 0) return isPre ? 1 : 2;
    detachSlot(markedSlot());
    return 0;
}

// UI thread, the only writer of the containers: no lock needed to read them here.
// Device thread: the amp slot follows GtrFxType. The pane is the one the attached amp slot
// served; true when the new type's slot serves it now.
bool XH_HVL::followAmpType(int32_t type, int* pane) {
    std::lock_guard guard(lock_);
    *pane = -1;
    for (int i = 9; i <= 12 && *pane < 0; ++i)
        if (slots_[size_t(i)] && slots_[size_t(i)]->assignment >= 0 && slots_[size_t(i)]->assignment < kPanes)
            *pane = slots_[size_t(i)]->assignment;
    if (*pane < 0 || !quorvel_) return false;
    for (int i = 9; i <= 12; ++i) detachSlot(slots_[size_t(i)]);
    bool patched = false;
    for (uint16_t channel = 0; channel < 4 && !patched; ++channel) {
        int32_t pre = 0, post = 0;
        quorvel_->GetValue(xh::client::ChGtrFxInsPrePatch, channel, &pre, 0);
        quorvel_->GetValue(xh::client::ChGtrFxInsPostPatch, channel, &post, 0);
        patched = (pre == 1 && post == 0) || (pre == 0 && post == 1);
    }
    if (!patched || type < 0 || type > 3) return false;
    CustomPaneQpnPlugin* slot = slots_[size_t(9 + type)];
    if (slot && slot->assignment == kFree) attachPluginToDevice(slot, quorvel_, 0, *pane);
    return true;
}

void XH_HVL::setPaneEditReverb(int32 value) {
    if (setupParameters_) setParameter(setupParameters_->findParameter(SetupParam::kEditReverbButton), value, true);
    for (PValueContainer* pane : paneParameters_)
        if (pane) setParameter(pane->findParameter(PaneParam::kEditReverb), value, true);
}

void XH_HVL::toggleReverbWindow() {
    if (IWindow* w = windows_[kReverbWindow]; w && w->isOpen()) {
        w->close();
        return;
    }
    int32_t type = -1;
    if (!quorvel_ || quorvel_->GetValue(xh::client::FxRevType, 0, &type, 0) != S_OK || type < 0 || type > 2) return;
    CustomPaneQpnPlugin* slot = slots_[size_t(type)];
    IWindow* window = slot && skin_ ? slot->createEditorWindow(skin_) : nullptr;
    if (!window) return;
    if (windows_[kReverbWindow]) windows_[kReverbWindow]->release();
    windows_[kReverbWindow] = window;
    window->show();
    window->addCloseNotification(this);
    std::string title = kProduct;
    title += " SORVO";
    window->setTitle(wideTitle(title).c_str());
    setPaneEditReverb(1);
}

void XH_HVL::toggleInsertWindow(int pane) {
    if (IWindow* w = windows_[kFirstInsertWindow + pane]; w && w->isOpen()) {
        w->close();
        return;
    }
    if (!paneParameters_[size_t(pane)]) return;
    int found = -1;
    {
        // Device changes move the marks on their thread; the slots themselves change only here.
        std::lock_guard guard(lock_);
        for (int i = 3; i < kHostedSlots && found < 0; ++i)
            if (slots_[size_t(i)] && slots_[size_t(i)]->assignment == pane) found = i;
    }
    if (found < 0 || !skin_) return;
    IWindow* window = slots_[size_t(found)]->createEditorWindow(skin_);
    if (!window) return;
    IWindow*& kept = windows_[size_t(kFirstInsertWindow + pane)];
    if (kept) kept->release();
    kept = window;
    window->show();
    window->addCloseNotification(this);
    const PaneChannels& p = kPaneTable[pane];
    // Appended piece by piece: GCC 12 takes a chain of + on a temporary for an overrun.
    std::string title = kProduct;
    title.append(" ").append(effectNameOf(found)).append(" ").append(std::to_string(p.channels[0] + 1));
    if (p.count == 2) title.append("-").append(std::to_string(p.channels[1] + 1));
    window->setTitle(wideTitle(title).c_str());
    if (PValueContainer* c = paneParameters_[size_t(pane)]) setParameter(c->findParameter(PaneParam::kEditInsert), 1, true);
}

}  // namespace Kestrafin::Xhln4
