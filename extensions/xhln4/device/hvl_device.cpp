// XH_HVL: presence of the interface, taking the device from the mixer and leaving it again.
// Host UI thread (idle work and terminate).
#include <cstring>
#include <utility>

#include "hvl.h"
#include "nx_switcher_high.h"
#include "observed_elements.h"
#include "teskar_device.h"
#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

namespace {

constexpr char8 kPlyxDriverName[] = "Teskar Kestrafin USB PLYX";
// Five trailing blanks, as the host lists it.
constexpr char8 kHostDeviceName[] = "Audio Hardware Setup     ";
constexpr char8 kMixerConsoleName[] = "QPN Mixer";

constexpr uint32_t kRequestControl = 13;  // length 1: take control, length 0: give it back
constexpr uint32_t kRequestState = 12;

}  // namespace

XH_HVL::Presence XH_HVL::checkPresence() {
    bool present = false;
    if (auto* driver = service<IActiveAudioDriver>()) {
        const char8* name = driver->getDriverName();
        present = name && std::strcmp(name, kPlyxDriverName) == 0;
        driver->release();
    }
    if (present) {
        present = false;
        xh::client::UsbBulkDeviceList list{};
        if (bulk_ && bulk_->GetDeviceList(&list) == S_OK && list.Records) {
            for (uint32_t i = 0; i < list.Count; ++i)
                if (list.Records[i].ProductId == xh::ids::kProductIdXhLn4 && list.Records[i].IsPlyxDevice != 0)
                    present = true;
        }
        xhplat::TaskMemFree(list.Records);
    }
    if (present && flags_.deviceAnswered) return Presence::Unchanged;
    return present ? Presence::Present : Presence::Absent;
}

bool XH_HVL::attachDevice() {
    if (switcher_) return false;
    // 1: the hand-over. A mixer that does not let go keeps the device: two panels must never
    // drive it at once. The UI thread never waits for it: the mixer is asked here and the
    // mutex looked at again on each idle call until the hand-over wait has passed.
    switcher_ = new CNXSwitcherHigh(handoverEvent_.c_str(), handoverMutex_.c_str());
    if (switcher_->request()) return completeAttach();
    if (!switcher_->canWait()) {
        giveUpHandover();  // the mixer cannot be asked: try again later
        return false;
    }
    handoverPending_ = true;
    handoverDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(handoverWaitMs_);
    return false;
}

bool XH_HVL::pollHandover() {
    if (!handoverPending_ || !switcher_) return false;
    if (switcher_->poll(kHandoverPollMs)) {
        handoverPending_ = false;
        return completeAttach();
    }
    if (std::chrono::steady_clock::now() >= handoverDeadline_) {
        handoverPending_ = false;
        giveUpHandover();
    }
    return false;
}

void XH_HVL::giveUpHandover() {
    handoverPending_ = false;
    delete switcher_;  // withdraws the request; releases the mutex when it was owned
    switcher_ = nullptr;
    attachRetryPending_ = true;
    attachRetryAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(handoverRetryMs_);
}

bool XH_HVL::completeAttach() {
    attachRetryPending_ = false;

    // 2: the device memory service, its observers and the first requests.
    if (!quorvel_) {
        if (model_) model_->Release(), model_ = nullptr;
        if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                                   reinterpret_cast<void**>(&quorvel_)) != S_OK ||
            !quorvel_ || quorvel_->Initialize() != S_OK) {
            if (quorvel_) quorvel_->Release();
            quorvel_ = nullptr;
        }
    }
    if (quorvel_ && !model_ &&
        quorvel_->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&model_)) != S_OK)
        model_ = nullptr;
    // 3: without both the device stays with the mixer.
    if (!quorvel_ || !model_) {
        delete switcher_;
        switcher_ = nullptr;
        return false;
    }
    // A device memory that cannot reach the device leaves it to the mixer as well: holding
    // the mutex without a connection would lock the mixer out until the device goes.
    if (quorvel_->IsConnected() != S_OK && quorvel_->Connect() != S_OK) {
        giveUpHandover();
        return false;
    }
    for (const ObservedElement& o : observedElements())
        quorvel_->AdviseValueObserver(o.element, o.channel, static_cast<CmyMemObserver*>(this));
    if (model_->AddStatusObserver(static_cast<CmyStatusObserver*>(this)) == 0) {
        model_->SendRequest(kRequestControl, nullptr, 1);
        model_->SendRequest(kRequestState, nullptr, 0);
        model_->SendRequest(kRequestVersions, nullptr, 0);
    }

    // 4: the host's device availability, the hosted slots (over the next idle calls).
    if (auto* availability = service<IDeviceAvailability>()) availability->prepare(), availability->release();
    beginHostedSlots();

    // 5, 6: the host device and the dependency on the host's mixer console.
    if (auto* registry = service<IDeviceRegistry>()) {
        FUnknown* listed = nullptr;
        if (registry->getObject(kHostDeviceName, &listed) == 0 && listed) {
            listed->release();
        } else {
            auto* device = new TeskarDevice();
            registry->addDevice(kHostDeviceName, static_cast<IPluginBase*>(device));
            device->release();
        }
        FUnknown* console = nullptr;
        if (!mixerConsole_ && registry->getObject(kMixerConsoleName, &console) == 0 && console) {
            if (auto* updates = service<IUpdateHandler>()) updates->addDependent(console, this), updates->release();
            mixerConsole_ = console;
        }
        registry->release();
    }
    return true;
}

bool XH_HVL::detachDevice() {
    // A hand-over still waiting for the mixer is taken back; nothing was attached yet.
    if (handoverPending_) {
        handoverPending_ = false;
        delete switcher_;
        switcher_ = nullptr;
    }
    if (mixerConsole_) {
        if (auto* updates = service<IUpdateHandler>()) updates->removeDependent(mixerConsole_, this), updates->release();
        mixerConsole_->release();
        mixerConsole_ = nullptr;
    }
    if (auto* registry = service<IDeviceRegistry>()) registry->removeDevice(kHostDeviceName), registry->release();

    // The observers go before the slots they reach: value notifications may still run on the
    // service's thread until then. Not under the lock: the service takes its own first.
    if (switcher_ && model_) {
        model_->SendControlSwitchOff();
        model_->SendRequest(kRequestControl, nullptr, 0);
    }
    if (model_) model_->RemoveStatusObserver(static_cast<CmyStatusObserver*>(this));
    if (quorvel_) {
        for (const ObservedElement& o : observedElements())
            quorvel_->UnadviseValueObserver(o.element, o.channel, static_cast<CmyMemObserver*>(this));
    }
    releaseHostedSlots();
    if (quorvel_) quorvel_->Disconnect();
    delete switcher_;  // gives the device back to the mixer
    switcher_ = nullptr;
    return true;
}

void XH_HVL::setHandoverTimes(uint32_t waitMs, uint32_t retryMs) {
    handoverWaitMs_ = waitMs;
    handoverRetryMs_ = retryMs;
}

void XH_HVL::setHandoverNames(std::string eventName, std::string mutexName) {
    handoverEvent_ = std::move(eventName);
    handoverMutex_ = std::move(mutexName);
}

}  // namespace Kestrafin::Xhln4
