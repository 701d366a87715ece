// XH_HVL: the idle work, the host's dependency updates and the extension's windows. Host UI
// thread; the flags it reads are set by the observers on other threads.
#include "hvl.h"
#include "nx_switcher_high.h"
#include "parameter_ids.h"
#include "setup_controller.h"
#include "xhclient/elements.h"
#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

// While the device has not answered, request 9 goes out on every this many idle calls.
constexpr int32 kVersionRequestEvery = 50;

constexpr int32 kMessageChanged = 1;
constexpr int32 kMessagePortsListed = 100;

constexpr char8 kSetupView[] = "AudioHardwareSetupPanel";
constexpr char16 kSetupTitle[] = u"Kestrafin XH-LN4 Hardware Setup";

// Reads and clears a flag.
bool take(std::atomic<uint8_t>& flag) {
    // The exchange reads and clears in one atomic step. A flag raised by another thread is either
    // returned now or still set for the next idle call, so it can't be lost between a read and a
    // separate write.
    return flag.exchange(0) != 0;
}

}  // namespace

// Works through the flags in a fixed order: presence, taking the device, one hosted slot, waiting
// for the answer, then the work that needs an answering device. An early return leaves the later
// flags set, so their work is postponed to a later idle call and not dropped.
void XH_COMCALL XH_HVL::onIdle() {
    // A refused hand-over: look for the device again once the back-off has passed.
    if (attachRetryPending_ && std::chrono::steady_clock::now() >= attachRetryAt_) {
        attachRetryPending_ = false;
        flags_.deviceListChanged = 1;
    }

    // 1: presence.
    if (take(flags_.deviceListChanged)) {
        // A new look at the device list replaces whatever an earlier look had asked for, so a
        // stale attach can't follow a fresh absence.
        flags_.attachRequested = 0;
        flags_.detachRequested = 0;
        switch (checkPresence()) {
        case Presence::Present:
            flags_.attachRequested = 1;
            break;
        case Presence::Absent:
            attachRetryPending_ = false;
            // The toggle is requested only for a window that is open, because toggling a closed
            // one would open it while the device is going.
            if (windows_[kSetupWindow] && windows_[kSetupWindow]->isOpen()) flags_.toggleSetupWindow = 1;
            if (windows_[kReverbWindow] && windows_[kReverbWindow]->isOpen()) flags_.toggleReverbWindow = 1;
            for (int pane = 0; pane < kPanes; ++pane)
                if (IWindow* w = windows_[kFirstInsertWindow + pane]; w && w->isOpen())
                    flags_.toggleInsertWindow[pane] = 1;
            flags_.removePanesRequested = 1;
            flags_.detachRequested = 1;
            break;
        case Presence::Unchanged:
            break;
        }
    }

    // 2: taking the device, at once or once the mixer has let go.
    if ((take(flags_.attachRequested) && !flags_.deviceAnswered && attachDevice()) || pollHandover()) {
        // Neither flag is acted on in the waiting phase: both stay set until the device has
        // answered and the hosted slots are loaded.
        flags_.loadDefaultScene = 1;
        flags_.panesDirty = 1;
    }

    // The hosted slots, one per idle call: a plug-in's load holds the UI thread.
    loadNextHostedSlot();

    // A device gone before it answered is left all the same.
    if (!flags_.deviceAnswered && flags_.detachRequested) {
        flags_.detachRequested = 0;
        detachDevice();
    }

    // 3: waiting for the device's answer.
    if (!flags_.deviceAnswered) {
        if (deviceTaken()) {
            // fetch_add returns the value before the increment, so the request goes out at counts
            // 0, 50, 100 and so on. It stands first in the condition so that the count also
            // advances while there is no model.
            if (gIdleCounter.fetch_add(1) % kVersionRequestEvery == 0 && model_)
                model_->SendRequest(kRequestVersions, nullptr, 0);
        }
        return;
    }

    // 4: the device answers. Its work waits for the hosted slots; a device gone meanwhile is left.
    if (hostedSlotsLoading()) {
        // The detach is taken here because the return below would otherwise hold it back until the
        // last slot had loaded.
        if (take(flags_.detachRequested)) {
            detachDevice();
            flags_.deviceAnswered = 0;
        }
        return;
    }
    // The default scene goes before the project image, so an image loaded in the same call is
    // applied over it and not overwritten by it.
    if (take(flags_.loadDefaultScene)) {
        loadDefaultScene();
        flags_.sampleRateCheck = 1;
    }
    if (take(flags_.projectOpenPending)) prepareProjectImage();
    if (take(flags_.projectAttachedLoad)) {
        // After a successful load the device counts as unanswered again, and the versions are
        // requested at once. The following idle calls stop at the waiting phase until the answer
        // arrives; the panes are marked dirty whether or not the load succeeded.
        if (loadProjectImage()) {
            flags_.deviceAnswered = 0;
            if (model_) model_->SendRequest(kRequestVersions, nullptr, 0);
        }
        flags_.panesDirty = 1;
        return;
    }
    if (take(flags_.rebuildPanesRequested)) rebuildPanes();
    if (take(flags_.panesDirty)) {
        // Dirty panes become a removal followed by an assignment. Both flags are set before they
        // are tested below, so the two steps run in this same call and in that order.
        flags_.removePanesRequested = 1;
        flags_.assignPanesRequested = 1;
    }
    if (take(flags_.removePanesRequested)) removePanes();
    if (take(flags_.assignPanesRequested)) assignPanes();
    // The rebuild flag was already tested above, so a rebuild requested by this check happens on
    // the next idle call.
    if (take(flags_.sampleRateCheck)) checkSampleRate();
    if (take(flags_.reverbTimeRefresh)) refreshReverbTime();
    if (take(flags_.toggleReverbWindow)) toggleReverbWindow();
    if (take(flags_.toggleSetupWindow)) toggleSetupWindow();
    for (int pane = 0; pane < kPanes; ++pane)
        if (take(flags_.toggleInsertWindow[pane])) toggleInsertWindow(pane);
    // Detaching comes last so that the window toggles and pane removal requested along with it run
    // while the device is still attached.
    if (take(flags_.detachRequested)) {
        detachDevice();
        flags_.deviceAnswered = 0;
    }
}

// Builds the scene in a temporary device memory of its own, leaving the live one untouched. The
// caller owns the returned block and frees it with TaskMemFree; on failure the result is null and
// the size 0.
void* XH_HVL::buildDefaultScene(uint32_t* size) {
    *size = 0;
    xh::client::IXHQuorvel* fresh = nullptr;
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                               reinterpret_cast<void**>(&fresh)) != S_OK ||
        !fresh)
        return nullptr;
    void* scene = nullptr;
    if (fresh->Initialize() == S_OK) {
        // The inputs' pairing stays as the device has it; everything else starts anew.
        for (uint16_t element : {xh::client::ChPairOnf, xh::client::ChFaderLinkOnf})
            for (uint16_t channel = 0; channel < 4; ++channel) {
                int32_t value = 0;
                // A value that can't be read from the live memory is skipped, and the fresh
                // instance keeps its own initial one.
                if (quorvel_ && quorvel_->GetValue(element, channel, &value, 0) == S_OK)
                    fresh->SetValue(element, channel, value, 0, 1, false);
            }
        if (fresh->GetCurrentScene(&scene, size, false) != S_OK) {
            xhplat::TaskMemFree(scene);
            scene = nullptr;
            *size = 0;
        }
    }
    fresh->Release();
    return scene;
}

void XH_HVL::loadDefaultScene() {
    uint32_t size = 0;
    void* scene = buildDefaultScene(&size);
    if (scene && size && quorvel_) quorvel_->SetCurrentScene(scene, size, xh::client::kSceneSendAll);
    xhplat::TaskMemFree(scene);
}

void XH_HVL::checkSampleRate() {
    uint32_t rate = 0;
    if (!model_ || model_->GetSampleRate(&rate) != S_OK) return;
    prepareSlotsForRate(rate);
    // Inserts are unavailable at 176400 and 192000 only. The exchange yields the previous state,
    // so going from 96000 to 192000 (1 to 0) requests a rebuild, while 192000 to 176400 (0 to 0)
    // doesn't.
    const uint8_t available = rate != 192000 && rate != 176400;
    if (flags_.insertsAvailable.exchange(available) != available) flags_.rebuildPanesRequested = 1;
}

void XH_HVL::closeWindow(int index) {
    if (IWindow* w = windows_[index]) w->close();
}

void XH_HVL::toggleSetupWindow() {
    // Closing ends here; the entry in windows_ is released and cleared by windowClosed.
    if (IWindow* w = windows_[kSetupWindow]; w && w->isOpen()) {
        w->close();
        return;
    }
    if (!skin_) return;
    IObjectFactory* factory = service<IObjectFactory>();
    // The controller fills its container through createSetupParameters; the window holds it.
    auto* controller = new ZHWSetupController(factory, this);
    if (factory) factory->release();
    IWindow* window = nullptr;
    const tresult made = skin_->createWindow(kSetupView, static_cast<IPlugController*>(controller), &window);
    controller->release();
    // Creating the controller or the view may already have stored a container. Without a window to
    // hold it the pointer must not stay, and it is cleared under the lock that guards it.
    if (made != 0 || !window) {
        std::lock_guard guard(lock_);
        setupParameters_ = nullptr;
        return;
    }
    if (windows_[kSetupWindow]) windows_[kSetupWindow]->release();
    windows_[kSetupWindow] = window;
    window->setTitle(kSetupTitle);
    window->addCloseNotification(this);
    window->show();
}

// Finds the window by pointer, resets what showed it as open, and gives up the reference in
// windows_. A null window matches no entry.
void XH_COMCALL XH_HVL::windowClosed(IWindow* window) {
    for (int i = 0; i < kWindows; ++i) {
        if (!window || windows_[i] != window) continue;
        if (i == kSetupWindow) {
            std::lock_guard guard(lock_);
            setupParameters_ = nullptr;
        } else if (i == kReverbWindow) {
            {
                std::lock_guard guard(lock_);
                if (setupParameters_) setParameter(setupParameters_->findParameter(SetupParam::kEditReverbButton), 0, false);
                for (PValueContainer* pane : paneParameters_)
                    if (pane) setParameter(pane->findParameter(PaneParam::kEditReverb), 0, false);
            }
            // A pending reopen becomes a toggle flag, so the toggle runs from an idle call and not
            // inside this close callback, when the entry below has been cleared.
            if (take(flags_.reopenReverbWindow)) flags_.toggleReverbWindow = 1;
        } else {
            // Insert windows follow the fixed ones in the array, so the entry at
            // kFirstInsertWindow + 2 belongs to pane 2.
            const int pane = i - kFirstInsertWindow;
            {
                std::lock_guard guard(lock_);
                if (PValueContainer* c = paneParameters_[pane]) setParameter(c->findParameter(PaneParam::kEditInsert), 0, false);
            }
            if (take(flags_.reopenInsertWindow[pane])) flags_.toggleInsertWindow[pane] = 1;
        }
        window->removeCloseNotification(this);
        windows_[i]->release();
        windows_[i] = nullptr;
    }
}

// If the console interface isn't available, the old count stands and nothing is requested. A
// channel list that can't be had counts as 0, which requests an assignment if the previous count
// was different.
void XH_HVL::recountMixerChannels() {
    auto* console = static_cast<IMixerConsole*>(nullptr);
    if (!mixerConsole_ || mixerConsole_->queryInterface(IMixerConsole::iid, reinterpret_cast<void**>(&console)) != 0 ||
        !console)
        return;
    int32 count = 0;
    IChildList* channels = nullptr;
    if (console->getChildList("Channels", &channels) == 0 && channels) {
        for (int32 i = 0; i < channels->countChildren(); ++i) {
            FUnknown* child = channels->getChild(i);
            IMixerChannel* channel = nullptr;
            if (!child || child->queryInterface(IMixerChannel::iid, reinterpret_cast<void**>(&channel)) != 0 ||
                !channel)
                continue;
            if (channel->isQualifying()) ++count;
            channel->release();
        }
        channels->release();
    }
    console->release();
    // Only a changed number matters: going from 8 qualifying channels to 9 reassigns the panes,
    // while other console changes that leave 8 don't.
    if (count != mixerChannelCount_) flags_.assignPanesRequested = 1;
    mixerChannelCount_ = count;
}

void XH_COMCALL XH_HVL::update(FUnknown* changed, int32 message) {
    if (!changed) return;
    // The sender is recognised by pointer identity, so a notification from any object other than
    // these two is ignored.
    if (mixerConsole_ && changed == mixerConsole_) {
        if (message == kMessageChanged) recountMixerChannels();
    } else if (portRegistry_ && changed == static_cast<FUnknown*>(portRegistry_)) {
        // The listing message leads to a new presence check on the next idle call. Any other
        // message from the port registry reassigns panes only if inputPortsChanged was raised, and
        // uses that flag up.
        if (message == kMessagePortsListed) flags_.deviceListChanged = 1;
        else if (take(flags_.inputPortsChanged)) flags_.assignPanesRequested = 1;
    }
}

}  // namespace Kestrafin::Xhln4
