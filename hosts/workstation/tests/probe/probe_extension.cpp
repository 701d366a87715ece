// A test-only host extension: registers with every host service it finds, records nothing
// itself, and answers what the host asks, so that the host's log shows the order of events.
// Built twice with different class ids (PROBE_INDEX 1 and 2).
#include <atomic>
#include <cstring>
#include <string>

#include "base/source/moduleentry.h"
#include "base/source/pluginfactory.h"
#include "wshost/host_controllers.h"

using namespace xh::host;

namespace {

// The index goes into the low bits, giving 0x5E7A0001 and 0x5E7A0002, so one host can load both
// builds side by side.
const FUID kProbeClass(0x5E7A0000 | PROBE_INDEX, 0x11112222, 0x33334444, 0x55556666);
const char* const kProbeName = PROBE_INDEX == 1 ? "Probe Extension 1" : "Probe Extension 2";

bool Is(const TUID a, const FUID& b) { return FUID::fromTUID(a) == b; }

// Returns null for null services as well as for a missing one, so callers need a single check. A
// non-null result is a reference the caller must release.
template <class T>
T* Service(IHostServices* services) {
    void* obj = nullptr;
    return services && services->getService(T::iid, &obj) == 0 ? static_cast<T*>(obj) : nullptr;
}

// One object implements all the interfaces and shares one reference count among them.
// Registrations made in initialize are undone in terminate, and the pointers kept in between are
// those needed again later.
class Probe final : public Kestrafin::IPluginBase,
                    public IIdleHandler,
                    public IActionHandler,
                    public Kestrafin::IDependent,
                    public IPortRegistryNotification,
                    public IProjectNotification2,
                    public IPlugController,
                    public ICloseWindowNotification {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        // Several bases bring their own FUnknown, so a plain cast would be ambiguous. Going
        // through IPluginBase each time gives the object one fixed identity.
        if (Is(iid, FUnknown::iid) || Is(iid, Kestrafin::IPluginBase::iid)) *obj = static_cast<Kestrafin::IPluginBase*>(this);
        else if (Is(iid, IIdleHandler::iid)) *obj = static_cast<IIdleHandler*>(this);
        else if (Is(iid, IActionHandler::iid)) *obj = static_cast<IActionHandler*>(this);
        else if (Is(iid, IPlugController::iid)) *obj = static_cast<IPlugController*>(this);
        else if (Is(iid, IProjectNotification::iid)) *obj = static_cast<IProjectNotification*>(this);
        else {
            *obj = nullptr;
            return Kestrafin::kNoInterface;
        }
        addRef();
        return 0;
    }
    uint32 XH_COMCALL addRef() override { return ++refs_; }
    uint32 XH_COMCALL release() override {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        const uint32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    tresult XH_COMCALL initialize(FUnknown* context) override {
        // The services are the one hard requirement. Each later service is optional, and a host
        // without it just skips that step.
        if (!context || context->queryInterface(IHostServices::iid, reinterpret_cast<void**>(&services_)) != 0)
            return 1;
        if (auto* idle = Service<IIdleManager>(services_)) idle->addIdleHandler(this), idle->release();
        if (auto* actions = Service<IActionManager>(services_)) actions->addHandler(this), actions->release();
        if (auto* devices = Service<IDeviceRegistry>(services_)) {
            // The mixer object is kept, as removeDependent in terminate must name the same object
            // that addDependent was given.
            devices->getObject("QPN Mixer", &mixer_);
            devices->addDevice(PROBE_INDEX == 1 ? "Probe Device 1" : "Probe Device 2", static_cast<Kestrafin::IPluginBase*>(this));
            devices->release();
        }
        if (auto* updates = Service<Kestrafin::IUpdateHandler>(services_)) {
            if (mixer_) updates->addDependent(mixer_, this);
            updates->release();
        }
        // This reference is kept until terminate, unlike the services above, which are released as
        // soon as the registration is done.
        if ((ports_ = Service<IPortRegistry>(services_))) ports_->addNotification(this);
        if (auto* projects = Service<IProjectManager>(services_)) projects->addNotification(this), projects->release();
        if (auto* texts = Service<ILocalization>(services_)) {
            texts->registerTable(reinterpret_cast<const void*>(&kProbeClass), u"probe_strings.xml", "Probe");
            // The result is not checked, so initialize goes on to the skin and the parameter
            // whatever the host makes of this table.
            texts->registerTable(reinterpret_cast<const void*>(&kProbeClass), u"broken.xml", "Probe");
            texts->release();
        }
        if ((skin_ = Service<ISkinService>(services_)))
            skin_->loadBundle(reinterpret_cast<const void*>(&kProbeClass), u"probe.qrb");
        if (auto* factory = Service<IObjectFactory>(services_)) {
            factory->createObject(FUID(xh::ids::host::kClsidRangeParameter), IHostParameter::iid,
                                  reinterpret_cast<void**>(&level_));
            factory->release();
            if (level_) {
                level_->setMaximum(100);
                // The 7 is the id parameterChanged accepts, so the two must be changed together.
                level_->attach(this, 7);
            }
        }
        return 0;
    }
    tresult XH_COMCALL terminate() override {
        // The window goes first because it was created with this object as its controller and
        // notifies it of closing.
        if (window_) window_->close(), window_->release(), window_ = nullptr;
        if (auto* idle = Service<IIdleManager>(services_)) idle->removeIdleHandler(this), idle->release();
        if (auto* actions = Service<IActionManager>(services_)) actions->removeHandler(this), actions->release();
        if (auto* updates = Service<Kestrafin::IUpdateHandler>(services_)) {
            if (mixer_) updates->removeDependent(mixer_, this);
            updates->release();
        }
        if (auto* devices = Service<IDeviceRegistry>(services_)) {
            devices->removeDevice(PROBE_INDEX == 1 ? "Probe Device 1" : "Probe Device 2");
            devices->release();
        }
        if (auto* projects = Service<IProjectManager>(services_)) projects->removeNotification(this), projects->release();
        if (ports_) ports_->removeNotification(this), ports_->release(), ports_ = nullptr;
        if (skin_) skin_->release(), skin_ = nullptr;
        if (mixer_) mixer_->release(), mixer_ = nullptr;
        if (level_) level_->release(), level_ = nullptr;
        // The services go last, since each lookup above goes through them. Cleared pointers make a
        // repeated call skip everything.
        if (services_) services_->release(), services_ = nullptr;
        return 0;
    }

    // The second idle pass opens the panel; the action "Probe"/"Level" moves the level.
    void XH_COMCALL onIdle() override {
        // The count goes up on every pass and equals 2 just once, so the panel is tried a single
        // time, even if there is no skin service or the window cannot be created.
        if (++idles_ == 2 && skin_ && skin_->createWindow("ProbePanel", static_cast<IPlugController*>(this), &window_) == 0) {
            window_->addCloseNotification(this);
            window_->setTitle(u"Probe Panel");
            window_->show();
        }
    }
    tresult XH_COMCALL handleAction(const char8* category, const char8* name, TBool query) override {
        if (!category || !name || std::strcmp(category, "Probe") != 0 || std::strcmp(name, "Level") != 0) return 1;
        // A query only asks whether the action is known, so it gets 0 without moving the level. A
        // real call adds 10: from 1, the value an active audio port sets, it asks for 11.
        if (!query && level_) level_->setValue(level_->getValue() + 10, 1);
        return 0;
    }
    void XH_COMCALL update(FUnknown*, int32 message) override { lastUpdate_ = message; }
    void XH_COMCALL portRegistryChanged(IPort* port) override {
        if (port && port->isKind("audio") && port->isActive() && level_) level_->setValue(1, 0);
    }
    void XH_COMCALL attachProject(IProject* project) override {
        // Stores the two characters of "ok" without the closing zero, hence the length 2.
        if (project && project->getAttributes()) project->getAttributes()->setBinaryData("probe", "ok", 2, 1);
    }
    void XH_COMCALL detachProject(IProject*) override {}
    void XH_COMCALL setPendingProject(IProject*) override {}
    void XH_COMCALL releaseProject(IProject*) override {}
    void XH_COMCALL refreshProjectItem(IProject*) override {}
    tresult XH_COMCALL getParameter(const char8* name, FUnknown** parameter) override {
        if (name && std::strcmp(name, "probeLevel") == 0 && level_) {
            *parameter = level_;
            return 0;
        }
        return 1;
    }
    // Accepts only the parameter attached in initialize and answers 1 for other ids.
    tresult XH_COMCALL parameterChanged(FUnknown*, int32 id) override { return id == 7 ? 0 : 1; }
    void XH_COMCALL windowClosed(IWindow*) override {}

private:
    // Starts at 1 for whoever creates the object, so the factory does not add a reference.
    std::atomic<uint32> refs_{1};
    IHostServices* services_ = nullptr;
    IPortRegistry* ports_ = nullptr;
    ISkinService* skin_ = nullptr;
    FUnknown* mixer_ = nullptr;
    IHostParameter* level_ = nullptr;
    IWindow* window_ = nullptr;
    int idles_ = 0;
    int32 lastUpdate_ = -1;
};

}  // namespace

extern "C" XH_EXPORT Kestrafin::IPluginFactory* XH_COMCALL GetPluginFactory() {
    using namespace Kestrafin;
    // The factory is shared within the module. The first caller gets the reference it was created
    // with, and later callers each need one added.
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    auto* factory = new CPluginFactory(PFactoryInfo("Probe", "", "", PFactoryInfo::kNoFlags));
    const PClassInfo probe(kProbeClass.toTUID(), PClassInfo::kManyInstances, "Service", kProbeName);
    // The cast picks the same base that queryInterface returns for FUnknown, so the created
    // pointer and a queried one compare equal.
    factory->registerClass(&probe, [](void*) -> FUnknown* { return static_cast<IPluginBase*>(new Probe); });
    gPluginFactory = factory;
    return factory;
}
