// XH_HVL: construction, interface queries, the start-up gate and shutdown.
#include <cstring>

#include "extbase/conststringtable.h"
#include "hostgate.h"
#include "hvl.h"
#include "nx_switcher_high.h"
#include "pane_controller.h"
#include "texts.h"
#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

std::atomic<int32> gIdleCounter{0};
std::atomic<IProject*> gPendingProject{nullptr};

namespace {

// Holds the object built last; TeskarDevice reaches the main object through it and must expect
// null.
std::atomic<XH_HVL*> gInstance{nullptr};

constexpr char8 kTranslationGroup[] = "Custompane";
const char8 kTranslationFileName8[] = "custompane_strings.xml";

// Any address inside this module: the host reads the module's resources through it.
const void* moduleAddress() {
    return reinterpret_cast<const void*>(&gInstance);
}

// The host's 16-bit texts as 8-bit text: ASCII kept, anything else '?'.
void narrow(const char16* text, char8* out, size_t size) {
    // The bound n + 1 < size keeps one place for the terminator, so `size` must be at least 1. A
    // null text gives an empty string; a longer one is cut. With size 4, "Zoë1" becomes "Zo?".
    size_t n = 0;
    for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n] < 0x80 ? char8(text[n]) : '?';
    out[n] = 0;
}

// For host objects, whose method is release(); releaseCom is its twin for COM objects with
// Release(). Both null the pointer, so running the clean-up twice releases nothing twice.
template <class T>
void releaseInto(T*& object) {
    if (object) object->release();
    object = nullptr;
}

template <class T>
void releaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

XH_HVL::XH_HVL()
    : handoverWaitMs_(kHandoverWaitMs),
      handoverRetryMs_(kHandoverRetryMs),
      handoverEvent_(xh::ids::kDeviceSwitchEventName),
      handoverMutex_(xh::ids::kDeviceSwitchMutexName) {
    gInstance = this;
}

XH_HVL::~XH_HVL() {
    ZCustomPaneController::forgetManager(this);
    XH_HVL* self = this;
    // Clears the global pointer only if it still names this object; a newer instance that has
    // replaced it stays published.
    gInstance.compare_exchange_strong(self, nullptr);
    // Frees what terminate() did not, for instance after a refused initialize(). terminate()
    // empties the map, so no image is freed twice.
    for (auto& [project, image] : projectImages_) xhplat::TaskMemFree(image.data);
    projectImages_.clear();
}

XH_HVL* XH_HVL::instance() {
    return gInstance;
}

// Each cast selects the base whose method table the caller expects, so the casts are not
// interchangeable. A successful answer carries a reference that the caller must release; an
// unknown id sets *obj to null.
tresult XH_COMCALL XH_HVL::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == kIidFUnknown || asked == kIidPluginBase) *obj = static_cast<IPluginBase*>(this);
    else if (asked == kIidDependent) *obj = static_cast<IDependent*>(this);
    else if (asked == IProjectNotification::iid) *obj = static_cast<IProjectNotification2*>(this);
    else if (asked == kIidTeskarService) *obj = static_cast<Link::ITeskarService*>(this);
    else if (asked == IIdleHandler::iid) *obj = static_cast<IIdleHandler*>(this);
    else if (asked == IProjectStorageNotification::iid) *obj = static_cast<IProjectStorageNotification*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL XH_HVL::addRef() {
    return uint32(++refs_);
}

uint32 XH_COMCALL XH_HVL::release() {
    // The count is kept in a local because the members are gone after the delete.
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

// A refusal up to the host gate returns directly, as nothing is held yet. From the bulk library
// on, each failure goes through releaseAll(), which copes with a half-finished start.
tresult XH_COMCALL XH_HVL::initialize(FUnknown* context) {
    // 1-3: the host and its version.
    IHostApplicationInfo* info = nullptr;
    if (!context || context->queryInterface(IHostApplicationInfo::iid, reinterpret_cast<void**>(&info)) != 0 || !info)
        return kResultFalse;
    narrow(info->getName(), hostName_, sizeof hostName_);
    char8 version[256];
    narrow(info->getVersion(), version, sizeof version);
    // Released before the gate is judged, so a refused host leaves no reference behind.
    info->release();
    const GateResult gate = checkHost(hostName_, parseHostVersion(version));
    if (!gate.accepted) return kResultFalse;
    flags_.newStyleHost = gate.newStyleHost;
    flags_.earlyHost = gate.earlyHost;

    // 4: the service provider; every service is optional.
    context_ = context;
    context->queryInterface(IHostServices::iid, reinterpret_cast<void**>(&services_));

    // 5, 6: translations and skin from the module's resources.
    if (auto* texts = service<ILocalization>()) {
        texts->registerTable(moduleAddress(), ConstStringTable::instance()->getString(kTranslationFileName8),
                             kTranslationGroup);
        texts->release();
    }
    if (auto* skin = service<ISkinService>()) {
        // On success skin_ takes over the reference and releaseAll() gives it back; a bundle that
        // fails to load is released at once.
        if (skin->loadBundle(moduleAddress(), kSkinFileName) == 0) skin_ = skin;
        else skin->release();
    }

    // 7: the bulk-transfer library.
    comInitialized_ = SUCCEEDED(xhplat::ComInitialize());
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidUsbBulk), nullptr, xh::client::kIID_IUsbBulk,
                               reinterpret_cast<void**>(&bulk_)) != S_OK ||
        !bulk_) {
        bulk_ = nullptr;
        releaseAll();
        return kResultFalse;
    }

    // 8: the interface, when it is there.
    findDevice();

    // 9, 10: registrations.
    if (auto* idle = service<IIdleManager>()) idle->addIdleHandler(this), idle->release();
    if (auto* actions = service<IActionManager>()) actions->addHandler(this), actions->release();
    if ((portRegistry_ = service<IPortRegistry>())) {
        if (auto* updates = service<IUpdateHandler>()) updates->addDependent(portRegistry_, this), updates->release();
        portRegistry_->addNotification(this);
    }
    if (auto* projects = service<IProjectManager>()) projects->addNotification(this), projects->release();
    // Set before the device memory is opened: if that fails, releaseAll() relies on this flag to
    // undo the registrations above.
    registered_ = true;
    flags_.assignPanesRequested = 1;

    // 11: the device memory service. Without it nothing may stay registered: the host frees
    // a refused object.
    if (!openDeviceMemory()) {
        releaseAll();
        return kResultFalse;
    }
    return kResultOk;
}

// Takes the first record with the matching product id and stops there, even if opening it fails;
// device_ is then null and start-up continues. The library's observer is set with or without a
// device, so that a later change of the list is still reported.
void XH_HVL::findDevice() {
    xh::client::UsbBulkDeviceList list{};
    if (bulk_->GetDeviceList(&list) == S_OK && list.Records) {
        for (uint32_t i = 0; i < list.Count; ++i) {
            if (list.Records[i].ProductId != xh::ids::kProductIdXhLn4) continue;
            deviceRecord_ = list.Records[i];
            // OpenDevice takes the position in this list, so it must be called with the same i
            // that matched.
            if (bulk_->OpenDevice(i, &device_) != S_OK) device_ = nullptr;
            break;
        }
    }
    xhplat::TaskMemFree(list.Records);
    bulk_->SetObserver(1, static_cast<IMyUsbBulkObserver*>(this));
    if (device_) device_->SetObserver(1, static_cast<IMyUsbBulkDevObserver*>(this));
}

// The steps run in order and stop at the first failure. quorvel_ may then still be set; the
// caller's releaseAll() releases it.
bool XH_HVL::openDeviceMemory() {
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                               reinterpret_cast<void**>(&quorvel_)) != S_OK ||
        !quorvel_ || quorvel_->Initialize() != S_OK ||
        quorvel_->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&model_)) != S_OK ||
        !model_) {
        model_ = nullptr;
        return false;
    }
    // Without the device the connection waits for it; that is no failure.
    quorvel_->Connect();
    return true;
}

// The host is asked only once the device has answered. If it wants the device kept, the call
// returns kResultFalse with everything still in place; without that service, shutdown goes ahead.
tresult XH_COMCALL XH_HVL::terminate() {
    if (flags_.deviceAnswered) {
        if (auto* shutdown = service<IShutdownQuery>()) {
            const bool keep = shutdown->mayReleaseDevice() != 0;
            shutdown->release();
            if (keep) return kResultFalse;
        }
    }
    releaseAll();
    for (auto& [project, image] : projectImages_) xhplat::TaskMemFree(image.data);
    projectImages_.clear();
    return kResultOk;
}

// Serves both terminate() and a failed initialize(), so each part is tested before it is undone.
void XH_HVL::releaseAll() {
    if (registered_) {
        if (auto* projects = service<IProjectManager>()) projects->removeNotification(this), projects->release();
    }
    if (portRegistry_) {
        portRegistry_->removeNotification(this);
        if (auto* updates = service<IUpdateHandler>()) updates->removeDependent(portRegistry_, this), updates->release();
        releaseInto(portRegistry_);
    }
    releaseInto(skin_);
    if (registered_) {
        if (auto* actions = service<IActionManager>()) actions->removeHandler(this), actions->release();
        if (auto* idle = service<IIdleManager>()) idle->removeIdleHandler(this), idle->release();
        // Cleared only here because both blocks of unregistering depend on it.
        registered_ = false;
    }
    removePanes();
    for (IWindow*& window : windows_) {
        if (!window) continue;
        window->close();
        releaseInto(window);
    }
    detachDevice();
    releaseCom(model_);
    releaseCom(quorvel_);
    // The observers are part of this object, so they are withdrawn before the library and device
    // references are dropped.
    if (bulk_) bulk_->SetObserver(0, static_cast<IMyUsbBulkObserver*>(this));
    releaseCom(bulk_);
    if (device_) device_->SetObserver(0, static_cast<IMyUsbBulkDevObserver*>(this));
    releaseCom(device_);
    releaseInto(mixerConsole_);
    releaseInto(project_);
    // Balances only a successful ComInitialize, and comes after the COM objects above are
    // released.
    if (comInitialized_) xhplat::ComUninitialize();
    comInitialized_ = false;
    // Last of the host references, since the service lookups above need the provider. context_ was
    // stored without addRef, so it is only cleared.
    releaseInto(services_);
    context_ = nullptr;
}

}  // namespace Kestrafin::Xhln4
