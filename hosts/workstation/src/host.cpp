/*
 * Runs a plug-in host: it loads modules, makes and starts the extensions in them, and offers them
 * services such as idle calls, actions, ports, projects, windows, translations and skins. HostCore
 * keeps the shared state and is itself most of the services, while Host is a thin shell that
 * drives it. An extension receives HostCore as its context in initialize, asks getService for
 * interfaces and registers callbacks, which later calls such as Idle or OpenProject run. Modules
 * must be loaded before StartExtensions can find their classes, and extensions stop before
 * HostCore is destroyed, because that unloads the modules.
 */
#include "wshost/host.h"

#include <algorithm>
#include <map>
#include <utility>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include "host_objects.h"
#include "media.h"
#include "mixer.h"
#include "qpn3host/hostobjects.h"
#include "wshost/bundle.h"
#include "wshost/xml.h"
#include "xhplat/process.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"

namespace xh::wshost {

namespace {

// A module's raw resource. Code linked into the running program itself (a test that drives
// an extension's objects without loading its module) finds the program's own table: a
// program is not reachable by its path the way a loaded module is.
std::span<const uint8_t> FindModuleResource(const void* module, std::u16string_view name, bool* found) {
    auto bytes = xhplat::ModuleResource(module, name, found);
#ifndef _WIN32
    // The second lookup is tried only when the module has no such resource and its address lies in
    // the same image as this function. dli_fbase is the base address of the image that holds an
    // address, so equal bases mean the same image.
    Dl_info asked{}, program{};
    if (!*found && module && ::dladdr(module, &asked) &&
        ::dladdr(reinterpret_cast<const void*>(&FindModuleResource), &program) && asked.dli_fbase == program.dli_fbase) {
        Dl_info main{};
        void* self = ::dlopen(nullptr, RTLD_NOW);
        void* anchor = self ? ::dlsym(self, xhplat::kModuleResourceTable) : nullptr;
        // This only gives back the reference that dlopen took. The running program stays mapped,
        // so anchor can still be used below.
        if (self) ::dlclose(self);
        // dlsym on the program's handle also searches the libraries loaded with it. The table
        // therefore counts only if it lies in this function's own image, which shows that this
        // code is linked into the program and not into a library.
        if (anchor && ::dladdr(anchor, &main) && main.dli_fbase == program.dli_fbase)
            bytes = xhplat::ModuleResource(nullptr, name, found);
    }
#endif
    return bytes;
}

// Services live as long as the host: their counts never delete them.
#define XH_HOST_OWNED                                         \
    uint32 XH_COMCALL addRef() override { return 2; }         \
    uint32 XH_COMCALL release() override { return 1; }

// A text field of a module's record, which need not be terminated when it fills the field.
template <size_t N>
std::string Field(const char8 (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The class id as text: 32 hex digits and the terminator fill the 33 characters.
std::string Hex(const TUID cid) {
    char text[33] = {};
    FUID::fromTUID(cid).toString(text);
    return text;
}

}  // namespace

// One source of classes, from LoadModule or AddFactory. It owns one reference to the factory,
// which HostCore's destructor gives back. classes keeps only the records that the factory
// delivered, so a position in it need not be the factory's own index.
struct LoadedModule {
    std::u16string path;
    xhplat::ModuleHandle handle = nullptr;
    Kestrafin::IPluginFactory* factory = nullptr;
    std::vector<Kestrafin::PClassInfo> classes;
};

struct WindowEntry;

// The state behind Host and, through its many bases, most of the services. Each base has its own
// place in the object, so an interface must be cast to its exact type before it becomes a void
// pointer. The reference counts are constants: extensions may count as they like, but only the
// Host that owns this object ends it.
class HostCore final : public IHostServices,
                       public IHostApplicationInfo,
                       public IClassCreatorProvider,
                       public IClassCreator,
                       public IIdleManager2,
                       public IActionManager,
                       public Kestrafin::IUpdateHandler,
                       public IPortRegistry,
                       public IProjectManager,
                       public IDeviceRegistry,
                       public IDeviceAvailability,
                       public IActiveAudioDriver,
                       public IShutdownQuery,
                       public ILocalization,
                       public ISkinService,
                       public IObjectFactory,
                       public IMatrixParameterFactory,
                       public IMemoryStreamFactory {
public:
    explicit HostCore(HostOptions options)
        : options_(std::move(options)), streams_([this](std::string s) { Note(std::move(s)); }) {
        channels_ = new HostChildList;
        mixer_ = new HostMixerConsole(channels_);
        // The creation references of both objects are given back through this map, so the
        // destructor does not release mixer_ and channels_ separately. NameOf and triggerUpdates
        // compare raw FUnknown pointers, so the mixer has to be passed to them through the same
        // IMixerConsole cast as here.
        named_["QPN Mixer"] = static_cast<IMixerConsole*>(mixer_);
        named_["Channels"] = static_cast<IChildList*>(channels_);
    }
    ~HostCore() {
        // Browsers belong to whoever asked for them and may outlive the host, while their
        // callbacks capture it. They are told to let go before anything else is torn down.
        for (HostMediaService* m : media) m->Detach();
        // Panes go before the modules that made their controllers.
        for (HostChannel* c : channels_->children) c->Clear();
        application_->release();
        for (IWindow* w : windowObjects) w->release();
        for (auto& [name, object] : named_) object->release();
        for (auto& [name, device] : devices_) device->release();
        for (IIdleHandler* h : idle_) h->release();
        for (IActionHandler* h : actions_) h->release();
        for (IPort* p : ports_) p->release();
        for (IProjectNotification* n : projectNotifications_) n->release();
        if (project_) project_->release();
        // Modules go last, because the objects released above may have their code in them. Within
        // a module the order matters as well: the factory is released while its code is still
        // mapped, then the exit function runs, then the library is freed.
        for (auto& m : modules_) {
            if (m.factory) m.factory->release();
            if (!m.handle) continue;  // a factory of the caller's process
            if (auto exit = reinterpret_cast<Kestrafin::ExitModuleProc>(xhplat::ModuleSymbol(m.handle, Kestrafin::kExitModuleProcName)))
                exit();
            xhplat::ModuleFree(m.handle);
        }
    }

    // Takes the lock itself, so a caller must not hold logMutex already: a std::mutex cannot be
    // locked twice by one thread.
    void Note(std::string line) {
        std::lock_guard lock(logMutex);
        log.push_back(std::move(line));
    }

    // --- FUnknown and the context's faces ---
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        // FUnknown is reached through IHostServices, since several bases carry an FUnknown of
        // their own and the plain cast would be ambiguous. Asking for FUnknown thus gives the same
        // pointer each time. The services of getService, apart from those listed here, are not
        // answered.
        if (IsIid(iid, FUnknown::iid) || IsIid(iid, IHostServices::iid)) *obj = static_cast<IHostServices*>(this);
        else if (IsIid(iid, IHostApplicationInfo::iid)) *obj = static_cast<IHostApplicationInfo*>(this);
        else if (IsIid(iid, IClassCreatorProvider::iid)) *obj = static_cast<IClassCreatorProvider*>(this);
        else if (IsIid(iid, Kestrafin::Qpn::IHostApplication::iid)) {
            // QPN3 plug-ins on tracks make their messages through the QPN3 host application.
            return application_->queryInterface(iid, obj);
        } else {
            *obj = nullptr;
            return Kestrafin::kNoInterface;
        }
        return 0;
    }
    XH_HOST_OWNED

    tresult XH_COMCALL getService(const TUID iid, void** obj) override {
        if (!obj) return Kestrafin::kInvalidArgument;
        *obj = nullptr;
        const FUID id = FUID::fromTUID(iid);
        void* service = nullptr;
        std::string name;
        if (id == IIdleManager::iid) service = static_cast<IIdleManager*>(this), name = "idle manager";
        else if (id == IIdleManager2::iid) service = static_cast<IIdleManager2*>(this), name = "idle manager 2";
        else if (id == IActionManager::iid) service = static_cast<IActionManager*>(this), name = "action manager";
        else if (id == Kestrafin::IUpdateHandler::iid) service = static_cast<Kestrafin::IUpdateHandler*>(this), name = "update handler";
        else if (id == IPortRegistry::iid) service = static_cast<IPortRegistry*>(this), name = "port registry";
        else if (id == IProjectManager::iid) service = static_cast<IProjectManager*>(this), name = "project manager";
        else if (id == IDeviceRegistry::iid) service = static_cast<IDeviceRegistry*>(this), name = "device registry";
        else if (id == IDeviceAvailability::iid) service = static_cast<IDeviceAvailability*>(this), name = "device availability";
        else if (id == IActiveAudioDriver::iid) service = static_cast<IActiveAudioDriver*>(this), name = "active audio driver";
        else if (id == IShutdownQuery::iid) service = static_cast<IShutdownQuery*>(this), name = "shutdown query";
        else if (id == ILocalization::iid) service = static_cast<ILocalization*>(this), name = "localization";
        else if (id == ISkinService::iid) service = static_cast<ISkinService*>(this), name = "skin";
        else if (id == IWindowFactory::iid) service = static_cast<IWindowFactory*>(this), name = "window factory";
        else if (id == IObjectFactory::iid) service = static_cast<IObjectFactory*>(this), name = "object factory";
        else if (id == IMemoryStreamFactory::iid) service = static_cast<IMemoryStreamFactory*>(this), name = "memory streams";
        else if (id == IClassCreator::iid) service = static_cast<IClassCreator*>(this), name = "class creator";
        else if (id == IMediaStreamService::iid) service = static_cast<IMediaStreamService*>(&streams_), name = "media streams";
        else if (id == IMatrixParameterFactory::iid) service = static_cast<IMatrixParameterFactory*>(this), name = "matrix parameters";
        else if (id == IMediaService::iid && !options_.mediaRoot.empty()) {
            // A new browser for each request; the requester owns it.
            auto* m = new HostMediaService(std::filesystem::path(options_.mediaRoot),
                                           [this](std::string s) { Note(std::move(s)); },
                                           [this](HostMediaService* gone) { std::erase(media, gone); });
            // The list holds plain pointers, and the callback above takes a browser out when it
            // goes. Later browsers then move down one place, so an index given to Host::Media is a
            // position among the live ones and not a lasting number.
            media.push_back(m);
            Note("media: browser " + std::to_string(media.size() - 1) + " made");
            *obj = static_cast<IMediaService*>(m);
            return 0;
        }
        if (!service) return Kestrafin::kResultFalse;
        *obj = service;
        return 0;
    }
    // The pointer leads into options_, so it stays good as long as the host does.
    const char16* XH_COMCALL getName() override { return options_.name.c_str(); }
    const char16* XH_COMCALL getVersion() override { return options_.version.c_str(); }

    // --- Class creator ---
    tresult XH_COMCALL getCreator(const TUID iid, void** obj) override {
        if (!obj) return Kestrafin::kInvalidArgument;
        *obj = nullptr;
        if (!IsIid(iid, IClassCreator::iid)) return Kestrafin::kNoInterface;
        *obj = static_cast<IClassCreator*>(this);
        return 0;
    }
    void XH_COMCALL reserved3() override {}
    void XH_COMCALL reserved4() override {}
    // Only the key "UID" is known; the value is then a class id as hex text. The new object
    // carries the reference that the factory gave it, and the caller gives it back through
    // disposeObject or a release of its own.
    FUnknown* XH_COMCALL createObject(const char8* key, const char8* value) override {
        if (!key || !value || std::string_view(key) != "UID") {
            Note("class creator: refused key");
            return nullptr;
        }
        FUnknown* object = CreateByUid(value);
        Note(std::string("class creator: ") + value + (object ? " made" : " unknown"));
        return object;
    }
    void XH_COMCALL disposeObject(FUnknown* object) override {
        if (object) object->release();
        Note("class creator: disposed");
    }
    // Searches the modules in the order they were added. The first class with the id decides: if
    // its factory fails, a later module with the same id is not tried.
    FUnknown* CreateByUid(std::string_view uid) {
        FUID wanted;
        const std::string text(uid);
        if (!wanted.fromString(text.c_str())) return nullptr;
        for (auto& m : modules_)
            for (const Kestrafin::PClassInfo& c : m.classes)
                if (FUID::fromTUID(c.cid) == wanted) {
                    void* obj = nullptr;
                    if (m.factory->createInstance(c.cid, FUnknown::iid, &obj) == 0 && obj)
                        return static_cast<FUnknown*>(obj);
                    return nullptr;
                }
        return nullptr;
    }

    // --- Idle ---
    void XH_COMCALL reserved5() override {}
    tresult XH_COMCALL addIdleHandler(IIdleHandler* handler) override {
        if (!handler) return Kestrafin::kInvalidArgument;
        // The list owns one reference per registration, given back by removeIdleHandler or the
        // destructor. A handler added twice is called twice in each pass and has to be removed
        // twice.
        handler->addRef();
        idle_.push_back(handler);
        Note("idle: handler added");
        return 0;
    }
    tresult XH_COMCALL removeIdleHandler(IIdleHandler* handler) override {
        auto it = std::find(idle_.begin(), idle_.end(), handler);
        if (it == idle_.end()) return Kestrafin::kResultFalse;
        idle_.erase(it);
        handler->release();
        Note("idle: handler removed");
        return 0;
    }
    void XH_COMCALL reserved6() override {}
    void XH_COMCALL reserved7() override {}
    void XH_COMCALL reserved8() override {}
    void XH_COMCALL reserved9() override {}
    void XH_COMCALL reserved10() override {}
    void XH_COMCALL reserved11() override {}
    void XH_COMCALL reserved12() override {}
    void XH_COMCALL reserved13() override {}
    void XH_COMCALL reserved14() override {}
    TBool XH_COMCALL isRemovalAllowed() override { return 1; }
    // Runs every handler once per pass on the calling thread and records the longest call. The
    // three maxima are kept apart, so the longest user time and the longest wall time may come
    // from different calls.
    void Idle(int passes) {
        for (int i = 0; i < passes; ++i) {
            ++idlePass_;
            // The pass runs over a copy with a reference on each handler, so onIdle may add or
            // remove handlers, even itself. A handler removed during the pass is still called in
            // it, and one added waits for the next pass.
            std::vector<IIdleHandler*> handlers = idle_;
            for (IIdleHandler* h : handlers) h->addRef();
            Note("idle pass " + std::to_string(idlePass_) + ": " + std::to_string(handlers.size()) + " handler(s)");
            for (IIdleHandler* h : handlers) {
                const xhplat::ThreadCpuTimes cpu = xhplat::CurrentThreadCpuTimes();
                const uint64_t wall = xhplat::MonotonicMicros();
                h->onIdle();
                const xhplat::ThreadCpuTimes after = xhplat::CurrentThreadCpuTimes();
                const uint64_t user = after.userMicros - cpu.userMicros;
                // User and system time together: with 300 microseconds of user time and a system
                // clock that went from 50 to 70, this is 320.
                const uint64_t all = user + after.systemMicros - cpu.systemMicros;
                idleTimes_.longestUserMicros = std::max(idleTimes_.longestUserMicros, user);
                idleTimes_.longestCpuMicros = std::max(idleTimes_.longestCpuMicros, all);
                idleTimes_.longestWallMicros = std::max(idleTimes_.longestWallMicros, xhplat::MonotonicMicros() - wall);
                ++idleTimes_.calls;
                h->release();
            }
        }
    }

    // --- Actions ---
    tresult XH_COMCALL addHandler(IActionHandler* handler) override {
        if (!handler) return Kestrafin::kInvalidArgument;
        handler->addRef();
        actions_.push_back(handler);
        Note("actions: handler added");
        return 0;
    }
    tresult XH_COMCALL removeHandler(IActionHandler* handler) override {
        auto it = std::find(actions_.begin(), actions_.end(), handler);
        if (it == actions_.end()) return Kestrafin::kResultFalse;
        actions_.erase(it);
        handler->release();
        Note("actions: handler removed");
        return 0;
    }
    tresult XH_COMCALL performAction(const char8* category, const char8* name, TBool query) override {
        tresult result = Kestrafin::kResultFalse;
        // Handlers are asked in the order they were added until one returns 0. If none does, the
        // caller gets the last handler's result, or kResultFalse when there are no handlers. The
        // loop runs over a copy, so a handler may change the list.
        for (IActionHandler* h : std::vector<IActionHandler*>(actions_))
            if ((result = h->handleAction(category, name, query)) == 0) break;
        Note(std::string("action ") + (category ? category : "") + "/" + (name ? name : "") +
             (query ? " (query)" : "") + " -> " + std::to_string(result));
        return result;
    }

    // --- Update handler ---
    tresult XH_COMCALL addDependent(FUnknown* object, Kestrafin::IDependent* dependent) override {
        if (!object || !dependent) return Kestrafin::kInvalidArgument;
        // Neither pointer is counted, so a dependent has to be removed before it or its object
        // goes. The same pair added twice is told twice, and each removeDependent takes out one of
        // the two.
        dependents_.push_back({object, dependent});
        Note("update: dependent added to " + NameOf(object));
        return 0;
    }
    tresult XH_COMCALL removeDependent(FUnknown* object, Kestrafin::IDependent* dependent) override {
        auto it = std::find(dependents_.begin(), dependents_.end(), std::pair{object, dependent});
        if (it == dependents_.end()) return Kestrafin::kResultFalse;
        dependents_.erase(it);
        Note("update: dependent removed from " + NameOf(object));
        return 0;
    }
    tresult XH_COMCALL triggerUpdates(FUnknown* object, int32 message) override {
        Note("update: " + NameOf(object) + " message " + std::to_string(message));
        // Walks a copy, since update may add or remove dependents. One removed by an earlier
        // update in this round is still in the copy.
        for (auto [o, d] : std::vector(dependents_))
            if (o == object) d->update(object, message);
        return 0;
    }
    tresult XH_COMCALL deferUpdates(FUnknown* object, int32 message) override {
        // Nothing is queued: the dependents are told before this call returns.
        return triggerUpdates(object, message);
    }
    // Builds the channel, with an input bus of its own ports if the options ask for one, and
    // returns its index. The mixer's dependents are told only after the channel is in the list, so
    // a dependent that counts channels already finds the new one.
    size_t AddChannel(const ChannelOptions& options) {
        HostInputBus* bus = nullptr;
        if (options.inputBus) {
            std::vector<IPort*> ports;
            for (const std::u16string& input : options.inputs)
                ports.push_back(new HostPort(input, {"audio"}, options.inputsActive));
            bus = new HostInputBus(std::move(ports));
        }
        channels_->children.push_back(new HostChannel(options.name, options.qualifying, options.paneHolder, bus,
                                                      [this](std::string s) { Note(std::move(s)); }));
        Note("mixer: channel " + xhplat::Utf16ToUtf8(options.name) + " added");
        triggerUpdates(static_cast<IMixerConsole*>(mixer_), 1);
        return channels_->children.size() - 1;
    }
    bool RemoveChannel(size_t index) {
        auto& children = channels_->children;
        if (index >= children.size()) return false;
        HostChannel* channel = children[index];
        // The channel leaves the list before it is released and before the mixer's dependents hear
        // of it, so they see only what remains. The channels behind it move down one index.
        children.erase(children.begin() + std::ptrdiff_t(index));
        Note("mixer: channel " + Narrow(channel->getName()) + " removed");
        channel->release();
        triggerUpdates(static_cast<IMixerConsole*>(mixer_), 1);
        return true;
    }
    FUnknown* PaneController(size_t index) {
        if (index >= channels_->children.size()) return nullptr;
        FUnknown* c = channels_->children[index]->controller();
        // The caller gets a reference of its own and must release it.
        if (c) c->addRef();
        return c;
    }
    size_t ChannelCount() const { return channels_->children.size(); }
    // The same search as CreateByUid, but it returns the factory itself. No reference is added, so
    // the pointer is good only while the host keeps the module.
    Kestrafin::IPluginFactory* FactoryOf(std::string_view uid) {
        FUID wanted;
        const std::string text(uid);
        if (!wanted.fromString(text.c_str())) return nullptr;
        for (auto& m : modules_)
            for (const Kestrafin::PClassInfo& c : m.classes)
                if (FUID::fromTUID(c.cid) == wanted) return m.factory;
        return nullptr;
    }
    // Turns an object into a name for the log; Named does the reverse. The port registry is
    // handled apart because it is this object itself and must not be in named_, whose entries the
    // destructor releases.
    std::string NameOf(FUnknown* object) {
        if (object == static_cast<IPortRegistry*>(this)) return "port registry";
        for (auto& [name, o] : named_)
            if (o == object) return name;
        return "an object";
    }
    FUnknown* Named(std::string_view name) {
        if (name == "port registry") return static_cast<IPortRegistry*>(this);
        auto it = named_.find(std::string(name));
        return it == named_.end() ? nullptr : it->second;
    }

    // --- Ports ---
    tresult XH_COMCALL addNotification(IPortRegistryNotification* n) override {
        if (!n) return Kestrafin::kInvalidArgument;
        // Held without a reference, unlike the project notifications, so a registrant must remove
        // itself before it goes.
        portNotifications_.push_back(n);
        Note("ports: notification added");
        return 0;
    }
    tresult XH_COMCALL removeNotification(IPortRegistryNotification* n) override {
        auto it = std::find(portNotifications_.begin(), portNotifications_.end(), n);
        if (it == portNotifications_.end()) return Kestrafin::kResultFalse;
        portNotifications_.erase(it);
        Note("ports: notification removed");
        return 0;
    }
    int32 XH_COMCALL countPorts() override { return int32(ports_.size()); }
    IPort* XH_COMCALL getPort(int32 index) override {
        // The port comes without a reference of its own; a negative or too large index gives null.
        return index >= 0 && size_t(index) < ports_.size() ? ports_[index] : nullptr;
    }
    void AddPort(std::u16string_view name, std::vector<std::string> kinds, bool active) {
        auto* port = new HostPort(std::u16string(name), std::move(kinds), active);
        // Listed before the registrants are told, so a callback that counts or fetches ports finds
        // the new one.
        ports_.push_back(port);
        Note("ports: " + xhplat::Utf16ToUtf8(name) + " added");
        for (IPortRegistryNotification* n : std::vector(portNotifications_)) n->portRegistryChanged(port);
    }

    // --- Projects ---
    tresult XH_COMCALL addNotification(IProjectNotification* n) override {
        if (!n) return Kestrafin::kInvalidArgument;
        n->addRef();
        projectNotifications_.push_back(n);
        Note("projects: notification added");
        return 0;
    }
    tresult XH_COMCALL removeNotification(IProjectNotification* n) override {
        auto it = std::find(projectNotifications_.begin(), projectNotifications_.end(), n);
        if (it == projectNotifications_.end()) return Kestrafin::kResultFalse;
        projectNotifications_.erase(it);
        n->release();
        Note("projects: notification removed");
        return 0;
    }
    tresult XH_COMCALL addStorageNotification(IProjectStorageNotification* n) override {
        if (!n) return Kestrafin::kInvalidArgument;
        storageNotifications_.push_back(n);
        Note("projects: storage notification added");
        return 0;
    }
    tresult XH_COMCALL removeStorageNotification(IProjectStorageNotification* n) override {
        // Takes out every registration of the pointer and reports success even when there was
        // none, unlike the other remove methods here.
        std::erase(storageNotifications_, n);
        Note("projects: storage notification removed");
        return 0;
    }
    // Closes the project that is open, then announces the new one in two rounds: every registrant
    // hears setPendingProject before the first hears attachProject. Each round copies the list
    // anew, so a registrant added during the first round takes part in the second.
    void OpenProject(std::u16string_view name) {
        CloseProject();
        project_ = new HostProject(std::u16string(name));
        Note("projects: open " + xhplat::Utf16ToUtf8(name));
        for (IProjectNotification* n : std::vector(projectNotifications_)) n->setPendingProject(project_);
        for (IProjectNotification* n : std::vector(projectNotifications_)) n->attachProject(project_);
    }
    void StoreProject() {
        if (!project_) return;
        Note("projects: store");
        for (IProjectStorageNotification* n : std::vector(storageNotifications_)) n->projectStorageNotify(project_);
    }
    void CloseProject() {
        if (!project_) return;
        Note("projects: close");
        // The reverse of opening, again in two rounds: all registrants detach before any is told
        // to release. project_ stays set until both are done, so projectAttributes still answers
        // during the callbacks.
        for (IProjectNotification* n : std::vector(projectNotifications_)) n->detachProject(project_);
        for (IProjectNotification* n : std::vector(projectNotifications_)) n->releaseProject(project_);
        project_->release();
        project_ = nullptr;
    }
    Kestrafin::IAttributes* projectAttributes() { return project_ ? project_->getAttributes() : nullptr; }
    void RefreshProject() {
        if (!project_) return;
        // Registrants hand over their notification's second form, which extends the first.
        for (IProjectNotification* n : std::vector(projectNotifications_))
            static_cast<IProjectNotification2*>(n)->refreshProjectItem(project_);
    }
    bool ProjectModified() const { return project_ && project_->modified(); }

    // --- Devices, availability, driver, shutdown ---
    tresult XH_COMCALL addDevice(const char8* name, FUnknown* device) override {
        if (!name || !device) return Kestrafin::kInvalidArgument;
        // A name can be taken only once: a second device under it is refused, and the first stays.
        if (devices_.count(name)) return Kestrafin::kResultFalse;
        device->addRef();
        devices_[name] = device;
        Note(std::string("devices: \"") + name + "\" added");
        return 0;
    }
    tresult XH_COMCALL removeDevice(const char8* name) override {
        auto it = name ? devices_.find(name) : devices_.end();
        if (it == devices_.end()) return Kestrafin::kResultFalse;
        it->second->release();
        devices_.erase(it);
        Note(std::string("devices: \"") + name + "\" removed");
        return 0;
    }
    // Looks among the host's own named objects, such as "QPN Mixer", and not among the devices
    // that addDevice took. The object comes with a reference for the caller.
    tresult XH_COMCALL getObject(const char8* name, FUnknown** object) override {
        if (!object) return Kestrafin::kInvalidArgument;
        *object = name ? Named(name) : nullptr;
        if (!*object) return Kestrafin::kResultFalse;
        (*object)->addRef();
        return 0;
    }
    void XH_COMCALL prepare() override { Note("devices: availability prepared"); }
    const char8* XH_COMCALL getDriverName() override { return options_.activeDriver.c_str(); }
    tresult XH_COMCALL mayReleaseDevice() override {
        Note(std::string("shutdown query: ") + (options_.shutdownAllows ? "yes" : "no"));
        return options_.shutdownAllows ? 0 : 1;
    }

    // --- Localisation ---
    tresult XH_COMCALL registerTable(const void* module, const char16* resourceName, const char8* group) override {
        const std::string name = Narrow(resourceName);
        bool found = false;
        const auto bytes = FindModuleResource(module, resourceName ? resourceName : u"", &found);
        std::string error;
        auto root = found ? ParseXml({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &error)
                          : std::nullopt;
        const XmlNode* table = root && root->name == "Translation" ? root->Child("StringTable") : nullptr;
        if (!table || !group) {
            Note("localization: " + name + " refused" + (found ? ": " + (error.empty() ? "not a table" : error) : ": missing"));
            return Kestrafin::kResultFalse;
        }
        auto& entries = translations_[group];
        int count = 0;
        for (const XmlNode& s : table->children) {
            const std::string* key = s.name == "String" ? s.Attribute("Key") : nullptr;
            if (!key) continue;
            ++count;
            // The child's element name is the language: a String with Key "Open" and a child de
            // holding "Auf" is stored as entries["Open"]["de"] = "Auf".
            for (const XmlNode& language : s.children)
                entries[*key][language.name] = language.text;
        }
        Note("localization: " + name + " registered under " + group + " (" + std::to_string(count) + " keys)");
        return 0;
    }
    const char16* XH_COMCALL translate(const char8* group, const char16* key, const char8* language) override {
        // The text is kept in a member because the caller gets a bare pointer. The next translate
        // call overwrites it, so a caller must copy what it wants to keep.
        lastTranslation_ = Translate(group ? group : "", key ? key : u"", language ? language : "");
        return lastTranslation_.c_str();
    }
    // Looks up group, key and language in turn, and if one of them is missing returns the key
    // itself, so an untranslated text still shows. The tables hold UTF-8, so the key is converted
    // before the search.
    std::u16string Translate(std::string_view group, std::u16string_view key, std::string_view language) const {
        auto g = translations_.find(std::string(group));
        if (g != translations_.end()) {
            auto k = g->second.find(xhplat::Utf16ToUtf8(key));
            if (k != g->second.end()) {
                auto l = k->second.find(std::string(language));
                if (l != k->second.end()) return xhplat::Utf8ToUtf16(l->second);
            }
        }
        return std::u16string(key);
    }

    // --- Skin and windows ---
    tresult XH_COMCALL loadBundle(const void* module, const char16* resourceName) override {
        const std::string name = Narrow(resourceName);
        bool found = false;
        const auto bytes = FindModuleResource(module, resourceName ? resourceName : u"", &found);
        BundleError error = BundleError::None;
        auto bundle = found ? Bundle::Parse(bytes, &error) : std::nullopt;
        if (!bundle) {
            Note("skin: " + name + " refused: " + (found ? BundleErrorText(error) : "missing"));
            return Kestrafin::kResultFalse;
        }
        Note("skin: " + name + " loaded (" + std::to_string(bundle->Names().size()) + " entries)");
        // Bundles stay in the order they were loaded, and BuildView takes a view from the first
        // that has it. A later bundle therefore cannot replace a view of an earlier one.
        bundles_.push_back(std::move(*bundle));
        return 0;
    }
    tresult XH_COMCALL createView(const char8* style, FUnknown* controller, IView** view) override {
        if (!style || !view) return Kestrafin::kInvalidArgument;
        *view = nullptr;
        std::vector<std::string> names;
        std::vector<FUnknown*> parameters;
        // The references that BuildView took on the parameters go to the new view along with the
        // vector. The names serve only createWindow and are dropped here.
        if (!BuildView(style, controller, names, parameters)) return Kestrafin::kResultFalse;
        *view = new HostView(style, std::move(parameters));
        return 0;
    }
    tresult XH_COMCALL link(const char8* name, FUnknown* object) override {
        Note(std::string("skin: link ") + (name ? name : "") + (object ? "" : " (none)"));
        return name ? 0 : Kestrafin::kInvalidArgument;
    }
    tresult XH_COMCALL createWindow(const char8* templateName, FUnknown* controller, IWindow** window) override;
    // A view is "<style>.xml" of a loaded bundle: <view> with <parameter name="..."/> children;
    // the controller is asked for each parameter by name.
    bool BuildView(const std::string& style, FUnknown* controller, std::vector<std::string>& names,
                   std::vector<FUnknown*>& parameters) {
        const std::vector<uint8_t>* data = nullptr;
        // Each Find overwrites data, so when no bundle has the view it ends as null, which the log
        // line below reports as unknown.
        for (const Bundle& b : bundles_)
            if ((data = b.Find(style + ".xml"))) break;
        std::string error;
        auto root = data ? ParseXml({reinterpret_cast<const char*>(data->data()), data->size()}, &error)
                         : std::nullopt;
        if (!root || root->name != "view") {
            Note("skin: view " + style + (data ? " malformed" : " unknown"));
            return false;
        }
        IPlugController* plug = nullptr;
        // plug stays null without a controller or when it has no IPlugController. The view is
        // still built, with a null for each parameter.
        if (controller) controller->queryInterface(IPlugController::iid, reinterpret_cast<void**>(&plug));
        for (const XmlNode& p : root->children) {
            const std::string* name = p.name == "parameter" ? p.Attribute("name") : nullptr;
            if (!name) continue;
            FUnknown* parameter = nullptr;
            const tresult r = plug ? plug->getParameter(name->c_str(), &parameter) : Kestrafin::kResultFalse;
            // getParameter's pointer is taken as borrowed, so a reference is added for the list
            // and the caller of BuildView must see to its release. A pointer that came with a
            // failing result is dropped.
            if (r == 0 && parameter) parameter->addRef();
            else parameter = nullptr;
            Note("skin: view " + style + " asks " + *name + (parameter ? "" : " (none)"));
            // Both lists grow together, also for a parameter that was not found, so an index means
            // the same parameter in each.
            names.push_back(*name);
            parameters.push_back(parameter);
        }
        if (plug) plug->release();
        return true;
    }

    // --- Object factory ---
    tresult XH_COMCALL createObject(const TUID cid, const TUID iid, void** obj) override {
        if (!obj) return Kestrafin::kInvalidArgument;
        *obj = nullptr;
        const FUID id = FUID::fromTUID(cid);
        FUnknown* made = nullptr;
        auto log = [this](std::string s) { Note(std::move(s)); };
        if (id == FUID(ids::host::kClsidPlainParameter)) made = static_cast<IHostParameter*>(new HostParameter(ParameterKind::Plain, log));
        else if (id == FUID(ids::host::kClsidRangeParameter)) made = static_cast<IHostParameter*>(new HostParameter(ParameterKind::Range, log));
        else if (id == FUID(ids::host::kClsidListParameter)) made = static_cast<IHostParameter*>(new HostParameter(ParameterKind::List, log));
        else if (id == FUID(ids::host::kClsidMatrixParameter)) made = static_cast<IHostParameter*>(new HostParameter(ParameterKind::Matrix, log));
        else if (id == FUID(ids::host::kClsidAttributes)) made = new HostAttributes;
        if (!made) return Kestrafin::kResultFalse;
        // queryInterface takes the caller's reference and the release below gives up the creation
        // reference. If the interface is not supported, that release is the last one and the
        // object goes.
        const tresult r = made->queryInterface(iid, obj);
        made->release();
        return r;
    }

    // --- Matrix parameters ---
    tresult XH_COMCALL createMatrixParameter(IMatrixParameter** parameter) override {
        if (!parameter) return Kestrafin::kInvalidArgument;
        // Numbers start at 0 and tell the parameters apart in the log. Matrix parameters made
        // through createObject do not use one up.
        const int32 number = matrixParameters_++;
        *parameter = new HostParameter(number, options_.matrixItems, [this](std::string s) { Note(std::move(s)); });
        Note("matrix " + std::to_string(number) + ": made");
        return 0;
    }

    // --- Memory streams ---
    tresult XH_COMCALL createStream(FUnknown** stream) override {
        if (!stream) return Kestrafin::kInvalidArgument;
        *stream = static_cast<Kestrafin::IBStream*>(new HostMemoryStream);
        return 0;
    }

    HostOptions options_;
    std::vector<LoadedModule> modules_;
    // Extensions in the order they were started, each with the one reference that StopExtensions
    // gives back. Both halves of a pair are the same object.
    std::vector<std::pair<FUnknown*, Kestrafin::IPluginBase*>> started_;
    mutable std::mutex logMutex;
    std::vector<std::string> log;
    // Indexed by window number. Entries are added and never taken out here, also not when a window
    // closes, so a HostWindow's index stays good.
    std::vector<WindowState> windows;
    std::vector<HostMediaService*> media;  // live browsers, not counted
    std::vector<IWindow*> windowObjects;  // one reference each
    size_t idleCount() const { return idle_.size(); }
    Host::IdleCallTimes idleTimes_;
    size_t openStreams() const { return streams_.openCount(); }
    std::vector<std::string> deviceNames() const {
        std::vector<std::string> out;
        for (auto& [name, d] : devices_) out.push_back(name);
        return out;
    }

private:
    HostChildList* channels_ = nullptr;     // counted
    HostMixerConsole* mixer_ = nullptr;     // counted
    // Declared after the log and its mutex and thus destroyed before them, because its callback
    // writes through Note.
    HostMediaStreams streams_;
    qpn3host::HostApplication* application_ = new qpn3host::HostApplication;  // counted
    // Counts on over all Idle calls, so pass numbers in the log do not start again.
    int idlePass_ = 0;
    int32 matrixParameters_ = 0;
    std::map<std::string, FUnknown*> named_;  // counted
    std::map<std::string, FUnknown*> devices_;
    std::vector<IIdleHandler*> idle_;
    std::vector<IActionHandler*> actions_;
    std::vector<std::pair<FUnknown*, Kestrafin::IDependent*>> dependents_;
    std::vector<IPortRegistryNotification*> portNotifications_;
    std::vector<IPort*> ports_;
    std::vector<IProjectNotification*> projectNotifications_;
    std::vector<IProjectStorageNotification*> storageNotifications_;
    HostProject* project_ = nullptr;
    // Group, then key, then language, then the text in UTF-8.
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> translations_;
    std::u16string lastTranslation_;
    std::vector<Bundle> bundles_;
};

// A window of the host: its state lives in the host's window list.
class HostWindow final : public IWindow, public Counted {
public:
    // Holds the window's controller (one reference) until the window closes.
    HostWindow(HostCore& host, size_t index, FUnknown* controller)
        : host_(host), index_(index), controller_(controller) {
        if (controller_) controller_->addRef();
    }
    ~HostWindow() override {
        if (controller_) controller_->release();
    }
    XH_COUNTED
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        return AnswerOne<IWindow>(this, iid, obj);
    }
    tresult XH_COMCALL setTitle(const char16* title) override {
        state().title = title ? title : u"";
        host_.Note("window " + std::to_string(index_) + ": title \"" + Narrow(title) + "\"");
        return 0;
    }
    tresult XH_COMCALL show() override {
        state().shown = true;
        host_.Note("window " + std::to_string(index_) + ": shown");
        return 0;
    }
    tresult XH_COMCALL close() override {
        if (!state().open) return Kestrafin::kResultFalse;
        // Marked closed before anyone is told, so a callback that calls close again gets
        // kResultFalse and does not start a second round.
        state().open = false;
        host_.Note("window " + std::to_string(index_) + ": closed");
        addRef();  // a notification may drop the last outside reference
        // Runs over a copy because windowClosed may change the list, but checks each entry against
        // the live one: a notification that an earlier callback removed may already be gone and is
        // not called.
        for (ICloseWindowNotification* n : std::vector(closeNotifications_))
            if (std::find(closeNotifications_.begin(), closeNotifications_.end(), n) != closeNotifications_.end())
                n->windowClosed(this);
        // The member is cleared before the release, so the destructor does not release the
        // controller again.
        if (FUnknown* c = std::exchange(controller_, nullptr)) c->release();
        release();
        return 0;
    }
    tresult XH_COMCALL activate() override {
        host_.Note("window " + std::to_string(index_) + ": activated");
        return state().open ? 0 : Kestrafin::kResultFalse;
    }
    TBool XH_COMCALL isOpen() override { return state().open; }
    tresult XH_COMCALL addCloseNotification(ICloseWindowNotification* n) override {
        if (!n) return Kestrafin::kInvalidArgument;
        closeNotifications_.push_back(n);
        return 0;
    }
    tresult XH_COMCALL removeCloseNotification(ICloseWindowNotification* n) override {
        auto it = std::find(closeNotifications_.begin(), closeNotifications_.end(), n);
        if (it == closeNotifications_.end()) return Kestrafin::kResultFalse;
        closeNotifications_.erase(it);
        host_.Note("window " + std::to_string(index_) + ": close notification removed");
        return 0;
    }

private:
    // Looked up anew at each call, because createWindow may grow the vector and move its entries.
    // Do not keep the reference across a call that can open a window.
    WindowState& state() { return host_.windows[index_]; }
    HostCore& host_;
    size_t index_;
    std::vector<ICloseWindowNotification*> closeNotifications_;
    FUnknown* controller_;
};

// Makes a window in one of two ways. The host's editor templates ask the controller for its view
// and give a window whatever the answer; any other template must be a view of a loaded bundle, or
// no window is made.
tresult HostCore::createWindow(const char8* templateName, FUnknown* controller, IWindow** window) {
    if (!templateName || !window) return Kestrafin::kInvalidArgument;
    *window = nullptr;
    WindowState state;
    state.templateName = templateName;
    const std::string name(templateName);
    if (name == "TeskarQpnEditor" || name == "TeskarQpnEditor55") {
        // The host's own plug-in editor templates: the window asks its controller's view
        // builder for the plug-in's editor.
        IViewBuilder* builder = nullptr;
        if (controller) controller->queryInterface(IViewBuilder::iid, reinterpret_cast<void**>(&builder));
        FUnknown* view = nullptr;
        const tresult r = builder ? builder->createView("editor", 0, &view) : Kestrafin::kNoInterface;
        // The view is only asked for, not kept: its result goes to the log and the reference is
        // given back at once.
        if (view) view->release();
        if (builder) builder->release();
        Note("skin: " + name + " editor view -> " + std::to_string(r));
    } else {
        std::vector<FUnknown*> parameters;
        if (!BuildView(templateName, controller, state.parameters, parameters)) return Kestrafin::kResultFalse;
        // A window records only the parameter names, in state.parameters, so the references from
        // BuildView are given back.
        for (FUnknown* p : parameters)
            if (p) p->release();
    }
    // The state must be in the list before the window is made, since the window finds it by index.
    // windowObjects grows in step, so one index serves Windows and CloseWindow alike.
    windows.push_back(std::move(state));
    auto* w = new HostWindow(*this, windows.size() - 1, controller);
    w->addRef();  // the host's own
    windowObjects.push_back(w);
    Note("window " + std::to_string(windows.size() - 1) + ": created from " + templateName);
    *window = w;
    return 0;
}

// --- Host -------------------------------------------------------------------------------

Host::Host(HostOptions options) : core_(std::make_unique<HostCore>(std::move(options))) {}

Host::~Host() {
    // As a host quits: the project closes while its extensions still run.
    CloseProject();
    StopExtensions();
}

FUnknown* Host::context() { return static_cast<IHostServices*>(core_.get()); }

// Loads the library, runs its init function if it has one, fetches the factory and copies the
// class records. Each failure undoes the steps already taken, puts its reason in *error and the
// log, and leaves the list of modules unchanged.
bool Host::LoadModule(const std::u16string& path, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = why;
        core_->Note("module " + xhplat::Utf16ToUtf8(path) + " refused: " + why);
        return false;
    };
    uint32_t code = 0;
    LoadedModule m;
    m.path = path;
    m.handle = xhplat::ModuleLoad(path, &code);
    if (!m.handle) return fail("cannot load (error " + std::to_string(code) + ")");
    if (auto init = reinterpret_cast<Kestrafin::InitModuleProc>(xhplat::ModuleSymbol(m.handle, Kestrafin::kInitModuleProcName)); init && !init()) {
        // Init did not succeed, so the exit function is not called, unlike in the missing-factory
        // case below.
        xhplat::ModuleFree(m.handle);
        return fail("InitDll failed");
    }
    auto get = reinterpret_cast<Kestrafin::GetFactoryProc>(xhplat::ModuleSymbol(m.handle, Kestrafin::kGetFactoryProcName));
    m.factory = get ? get() : nullptr;
    if (!m.factory) {
        // The module was told it loaded: it is told it goes.
        if (auto exit = reinterpret_cast<Kestrafin::ExitModuleProc>(
                xhplat::ModuleSymbol(m.handle, Kestrafin::kExitModuleProcName)))
            exit();
        xhplat::ModuleFree(m.handle);
        return fail("no plug-in factory");
    }
    const int32 count = m.factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        Kestrafin::PClassInfo record{};
        // A record that the factory does not deliver is skipped, and the rest of the module is
        // still used.
        if (m.factory->getClassInfo(i, &record) == 0) m.classes.push_back(record);
    }
    // Logged before the move below, which takes the class list out of m.
    core_->Note("module loaded with " + std::to_string(m.classes.size()) + " class(es)");
    core_->modules_.push_back(std::move(m));
    return true;
}

// Adds a factory that is already in the process, with a reference of the host's own. The handle
// stays null, which tells the destructor that there is no library to leave or free. Classes are
// found just as those of a loaded module.
void Host::AddFactory(Kestrafin::IPluginFactory* factory) {
    if (!factory) return;
    factory->addRef();
    LoadedModule m;
    m.factory = factory;
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        Kestrafin::PClassInfo record{};
        if (factory->getClassInfo(i, &record) == 0) m.classes.push_back(record);
    }
    core_->Note("factory added with " + std::to_string(m.classes.size()) + " class(es)");
    core_->modules_.push_back(std::move(m));
}

std::vector<std::string> Host::Classes() const {
    std::vector<std::string> out;
    for (const LoadedModule& m : core_->modules_)
        for (const Kestrafin::PClassInfo& c : m.classes)
            out.push_back(Hex(c.cid) + " " + Field(c.name) + " " + Field(c.category));
    return out;
}

FUnknown* Host::CreateByUid(std::string_view uid) { return core_->CreateByUid(uid); }

// Makes and initialises every class whose category matches exactly, and returns how many accepted.
// A second call with the same category makes a further set of instances.
int Host::StartExtensions(std::string_view category) {
    int started = 0;
    for (LoadedModule& m : core_->modules_) {
        for (const Kestrafin::PClassInfo& c : m.classes) {
            if (Field(c.category) != category) continue;
            void* obj = nullptr;
            if (m.factory->createInstance(c.cid, Kestrafin::IPluginBase::iid, &obj) != 0 || !obj) {
                core_->Note("extension " + Field(c.name) + " not created");
                continue;
            }
            auto* base = static_cast<Kestrafin::IPluginBase*>(obj);
            const tresult r = base->initialize(context());
            core_->Note("extension " + Field(c.name) + " initialize -> " + std::to_string(r));
            // Kept also when initialize failed, so StopExtensions terminates and releases it like
            // the others; only the returned count leaves it out.
            core_->started_.push_back({base, base});
            if (r == 0) ++started;
        }
    }
    return started;
}

// Stops in the reverse order of starting, so an extension goes before those that were started
// ahead of it. Returns how many terminate calls gave 0; the others are released all the same.
int Host::StopExtensions() {
    int stopped = 0;
    while (!core_->started_.empty()) {
        Kestrafin::IPluginBase* base = core_->started_.back().second;
        // Taken off the list before terminate runs, so a call that comes back into this method
        // does not stop the same extension twice.
        core_->started_.pop_back();
        const tresult r = base->terminate();
        core_->Note("extension terminate -> " + std::to_string(r));
        if (r == 0) ++stopped;
        base->release();
    }
    return stopped;
}

void Host::Idle(int passes) { core_->Idle(passes); }

tresult Host::PerformAction(const char* category, const char* name, bool query) {
    return core_->performAction(category, name, query);
}

void Host::TriggerUpdate(std::string_view objectName, int32 message) {
    // A name the host does not know is ignored without a log line.
    if (FUnknown* o = core_->Named(objectName)) core_->triggerUpdates(o, message);
}

void Host::AddPort(std::u16string_view name, std::vector<std::string> kinds, bool active) {
    core_->AddPort(name, std::move(kinds), active);
}
void Host::OpenProject(std::u16string_view name) { core_->OpenProject(name); }
void Host::StoreProject() { core_->StoreProject(); }
void Host::CloseProject() { core_->CloseProject(); }
Kestrafin::IAttributes* Host::projectAttributes() { return core_->projectAttributes(); }
void Host::RefreshProject() { core_->RefreshProject(); }
bool Host::ProjectModified() const { return core_->ProjectModified(); }

void Host::CloseWindow(size_t index) {
    // The host's own reference keeps a closed window's object, so the index stays usable; a second
    // close only returns kResultFalse, which is dropped here.
    if (index < core_->windowObjects.size()) core_->windowObjects[index]->close();
}

size_t Host::AddChannel(const ChannelOptions& options) { return core_->AddChannel(options); }
bool Host::RemoveChannel(size_t index) { return core_->RemoveChannel(index); }
FUnknown* Host::PaneController(size_t index) { return core_->PaneController(index); }
size_t Host::ChannelCount() const { return core_->ChannelCount(); }
Kestrafin::IPluginFactory* Host::FactoryOf(std::string_view uid) { return core_->FactoryOf(uid); }

size_t Host::MediaBrowserCount() const { return core_->media.size(); }
MediaBrowser Host::Media(size_t index) const {
    MediaBrowser out;
    // No such browser gives an empty MediaBrowser, not an error; the other media calls answer
    // false or an empty string in that case.
    if (index >= core_->media.size()) return out;
    HostMediaService* m = core_->media[index];
    out.folder = m->folderText();
    out.settingsKey = m->settingsKey();
    out.items = m->Items();
    return out;
}
bool Host::MediaSelect(size_t index, std::u16string_view fileName) {
    return index < core_->media.size() && core_->media[index]->Select(fileName);
}
bool Host::MediaCreate(size_t index, std::u16string_view fileName) {
    return index < core_->media.size() && core_->media[index]->Create(fileName);
}
bool Host::MediaBeginBrowse(size_t index) { return index < core_->media.size() && core_->media[index]->BeginBrowse(); }
bool Host::MediaCancelBrowse(size_t index) {
    return index < core_->media.size() && core_->media[index]->CancelBrowse();
}
std::u16string Host::MediaCurrent(size_t index) {
    return index < core_->media.size() ? core_->media[index]->Current() : std::u16string();
}
size_t Host::OpenMediaStreams() const { return core_->openStreams(); }

std::vector<std::string> Host::Log() const {
    // The copy is made under the lock, so the caller can read it while other threads go on
    // logging.
    std::lock_guard lock(core_->logMutex);
    return core_->log;
}
void Host::ClearLog() {
    std::lock_guard lock(core_->logMutex);
    core_->log.clear();
}
std::vector<WindowState> Host::Windows() const { return core_->windows; }
size_t Host::IdleHandlerCount() const { return core_->idleCount(); }
Host::IdleCallTimes Host::IdleTimes() const { return core_->idleTimes_; }
// The maxima and the call count otherwise run on over all Idle calls, so reset them before
// measuring a stretch.
void Host::ResetIdleTimes() { core_->idleTimes_ = {}; }
std::vector<std::string> Host::Devices() const { return core_->deviceNames(); }
std::u16string Host::Translate(std::string_view group, std::u16string_view key, std::string_view language) const {
    return core_->Translate(group, key, language);
}

}  // namespace xh::wshost

#undef XH_HOST_OWNED
