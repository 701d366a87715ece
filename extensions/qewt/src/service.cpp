/*
 * Runs the service object that ties the extension to the host, and the getter that hands it out.
 * initialize fetches the host's services and, in an active host, registers for idle calls; each
 * idle call lets at most one queued message go to the device. Extensions register with the service
 * and each keeps it alive by one reference. terminate undoes this in order: idle handler, host
 * services, extensions, device library, then the extensions' references.
 */
#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "devicelib.h"
#include "extbase/conststringtable.h"
#include "qewt.h"
#include "version_text.h"

namespace Kestrafin::Qewt {

using Base::Thread::FGuard;
using xh::host::IHostApplicationInfo;
using xh::host::IHostServices;
using xh::host::IIdleManager;
using xh::host::IIdleManager2;

namespace {

// Holds no reference; the destructor clears it, so it does not outlive the object it points to.
std::atomic<HVL_QEWT*> gLatest{nullptr};

constexpr double kFirstActiveVersion = 5.0;
constexpr tresult kEFail = static_cast<tresult>(0x80004005u);  // E_FAIL

// Lower-cased 8-bit form of a 16-bit text.
std::string lowered(const char16* text) {
    // Null text gives an empty string, which isPassiveHost relies on because it converts both
    // texts before checking them. Characters from 0x80 up become '?', which also keeps tolower
    // within its valid range.
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(std::tolower(static_cast<unsigned char>(*text))) : '?';
    return out;
}

std::string narrowed(const char16* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

}  // namespace

HVL_QEWT* latestService() { return gLatest.load(); }

FUnknown* createHvlQewtInstance(void*) {
    HVL_QEWT* made = new (std::nothrow) HVL_QEWT;
    return made ? static_cast<IPluginBase*>(made) : nullptr;
}

FUnknown* createServiceGetter(void*) {
    return static_cast<IPluginBase*>(new (std::nothrow) ZUsbPlyxServiceGetter);
}

// --- HVL_QEWT --------------------------------------------------------------------------------

HVL_QEWT::HVL_QEWT() { gLatest = this; }

HVL_QEWT::~HVL_QEWT() {
    HVL_QEWT* self = this;
    // Clears the pointer only if it still names this object, so a newer service stays published.
    // The exchange overwrites `self` on failure, hence the local copy.
    gLatest.compare_exchange_strong(self, nullptr);
    if (services_) services_->release();
}

tresult XH_COMCALL HVL_QEWT::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == FUnknown::iid || asked == IPluginBase::iid) {
        *obj = static_cast<IPluginBase*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 XH_COMCALL HVL_QEWT::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

tresult XH_COMCALL HVL_QEWT::initialize(FUnknown* context) {
    if (!context) return kResultOk;
    // A repeated initialize keeps the services it already has instead of taking a second
    // reference.
    if (!services_ && context->queryInterface(IHostServices::iid, reinterpret_cast<void**>(&services_)) != kResultOk)
        services_ = nullptr;
    if (!services_) return kResultOk;
    // A passive host still gets kResultOk, but no idle handler is registered.
    if (isPassiveHost(context)) return kResultOk;
    IIdleManager* idle = nullptr;
    if (services_->getService(IIdleManager::iid, reinterpret_cast<void**>(&idle)) == kResultOk && idle) {
        idle->addIdleHandler(this);
        idle->release();
    }
    return kResultOk;
}

// Whatever cannot be determined counts as passive: no services, no application info, a missing
// text or a version without a usable space.
bool HVL_QEWT::isPassiveHost(FUnknown* context) const {
    if (!services_ || !context) return true;
    IHostApplicationInfo* info = nullptr;
    if (context->queryInterface(IHostApplicationInfo::iid, reinterpret_cast<void**>(&info)) != kResultOk || !info)
        return true;
    const char16* name16 = info->getName();
    const char16* version16 = info->getVersion();
    const bool haveTexts = name16 && version16;
    // Copied before info is released, since the texts belong to it and may go with it.
    const std::string name = lowered(name16);
    const std::string version = narrowed(version16);
    info->release();
    if (!haveTexts) return true;

    ConstStringTable* texts = ConstStringTable::instance();
    // Must come before the next test, because a name containing "Orvane LE" also contains
    // "Orvane".
    if (name.find(lowered(texts->getString("Orvane LE"))) != std::string::npos) return true;
    if (name.find(lowered(texts->getString("Orvane"))) == std::string::npos &&
        name.find(lowered(texts->getString("Pellam"))) == std::string::npos)
        return true;
    // The number is taken from the last space on: "Version 5.1.0" has it at index 7 and passes "
    // 5.1.0" to the scan. A text with no space, or whose last space is its first character, is
    // passive.
    const size_t space = version.rfind(' ');
    if (space == std::string::npos || space == 0) return true;
    return scanVersionNumber(std::string_view(version).substr(space)) < kFirstActiveVersion;
}

tresult XH_COMCALL HVL_QEWT::terminate() {
    if (services_) {
        IIdleManager2* idle = nullptr;
        if (services_->getService(IIdleManager2::iid, reinterpret_cast<void**>(&idle)) != kResultOk) idle = nullptr;
        if (idle) {
            // When the host refuses removal nothing has been changed yet: services and extensions
            // stay, so terminate can be called again.
            if (!idle->isRemovalAllowed()) {
                idle->release();
                return kResultFalse;
            }
            idle->removeIdleHandler(this);
        }
        services_->release();
        services_ = nullptr;
        if (idle) idle->release();
    }
    int32 dropped = 0;
    {
        FGuard guard(lock_);
        // Always takes the first element, so the extensions are told in the order they were added,
        // with lock_ held.
        while (!extensions_.isEmpty()) {
            if (ITeskarExtension* extension = extensions_.at(0)) extension->serviceDropped();
            extensions_.removeAt(0);
            // Null elements count too, because addExtension took a reference for them as well.
            ++dropped;
        }
        // Goes even if direct-monitoring objects still hold shares; they look the library up on
        // each call and cope with finding none.
        destroyDeviceLib();
    }
    // The references the extensions held, given back outside the lock: the last may delete
    // the object.
    while (dropped-- > 0) release();
    return kResultOk;
}

void XH_COMCALL HVL_QEWT::update(FUnknown* changed, int32) {
    FUnknown* asked = nullptr;
    if (changed && changed->queryInterface(xh::host::IPortRegistry::iid, reinterpret_cast<void**>(&asked)) == kResultOk &&
        asked)
        asked->release();
}

void XH_COMCALL HVL_QEWT::onIdle() {
    FGuard guard(lock_);
    FGuard library(libraryLock());
    ZUsbPlyxDeviceLib* lib = deviceLib();
    if (!lib) return;
    ZUsbDevInfo* device = lib->findDevice();
    // While a send is outstanding the queue waits; the port observer clears the busy flag on
    // completion and a later idle call goes on.
    if (device && !device->portBusy()) device->sendNextQueued();
}

tresult XH_COMCALL HVL_QEWT::setCallback(uint8 direction, void* portNames) {
    FGuard guard(lock_);
    (direction ? namesOn_ : namesOff_) = portNames;
    return kEFail;
}

// Each registered extension holds a reference to the service: taken here, given back when
// the extension is removed or dropped at terminate.
tresult XH_COMCALL HVL_QEWT::addExtension(ITeskarExtension* extension) {
    FGuard guard(lock_);
    // The reference is taken only if the element was stored, which keeps the count in step with
    // the list.
    if (extensions_.add(extension)) addRef();
    return kEFail;
}

tresult XH_COMCALL HVL_QEWT::removeExtension(ITeskarExtension* extension) {
    // Carries the result out of the locked block: release may delete this object, and lock_ with
    // it, so the guard must be gone first.
    bool removed = false;
    {
        FGuard guard(lock_);
        for (int32 i = 0; i < extensions_.total(); ++i) {
            ITeskarExtension* element = extensions_.at(i);
            if (element == nullptr) continue;
            if (element == extension) {
                removed = extensions_.removeAt(i);
                // Only the first match goes, so an extension added twice must be removed twice.
                break;
            }
        }
    }
    if (removed) release();
    return kEFail;
}

// --- getter ----------------------------------------------------------------------------------

tresult XH_COMCALL ZUsbPlyxServiceGetter::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iid);
    if (asked == FUnknown::iid || asked == IPluginBase::iid) *obj = static_cast<IPluginBase*>(this);
    else if (asked == IZUsbPlyxServiceGetter::iid) *obj = static_cast<IZUsbPlyxServiceGetter*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL ZUsbPlyxServiceGetter::release() {
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

IZUsbPlyxService* XH_COMCALL ZUsbPlyxServiceGetter::getService() {
    HVL_QEWT* latest = latestService();
    return latest ? static_cast<IZUsbPlyxService*>(latest) : nullptr;
}

}  // namespace Kestrafin::Qewt
