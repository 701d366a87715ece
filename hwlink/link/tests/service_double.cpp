// A stand-in for the host extension's service getter and service, built as a module that the
// host double loads: the getter's class answers the service, whose device memory objects
// come from the test and whose calls go to the test's log.
#include <atomic>
#include <string>

#include "extbase/modulefactory.h"
#include "hwlink/teskar.h"
#include "interfaces/ipluginbase.h"
#include "service_double.h"

using namespace Kestrafin;

namespace {

// Calls run from createGetter's Getter through getService to the one gService, whose methods log
// before they act. All of them load these four settings at the moment of the call, so new values
// from ServiceDoubleSetHooks also reach objects already handed out. Each is atomic by itself, not
// as a set: a call during the setting can meet new and old values mixed.
std::atomic<hwlink_test::CreateMemoryHook> gCreate{nullptr};
std::atomic<hwlink_test::ServiceLogHook> gLog{nullptr};
std::atomic<bool> gNoService{false};
std::atomic<bool> gFailInitialize{false};

void Log(const std::string& line) {
    // One load serves both the null test and the call, so a hook cleared in between cannot be
    // called as null. The text dies with the line; a hook that keeps it must copy it.
    if (auto hook = gLog.load()) hook(line.c_str());
}

std::string KindOf(Link::ITeskarPlugin* plugin) {
    return plugin ? std::to_string(plugin->getPluginKind()) : "null";
}

class Service final : public Link::ITeskarService {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        const FUID a = FUID::fromTUID(iid);
        if (a != FUnknown::iid && a != Link::ITeskarService::iid) {
            *obj = nullptr;
            return kNoInterface;
        }
        *obj = static_cast<Link::ITeskarService*>(this);
        addRef();
        return kResultOk;
    }
    // Lives as long as the module.
    uint32 XH_COMCALL addRef() override { return 2; }
    // Fixed counts never reach zero, so no release can destroy the static gService.
    uint32 XH_COMCALL release() override { return 1; }
    tresult XH_COMCALL attachPlugin(Link::ITeskarPlugin* plugin) override {
        Log("attachPlugin " + KindOf(plugin));
        // Attach and detach answer failure even when logged: the log shows that a call came, not
        // that it succeeded.
        return tresult(E_FAIL);
    }
    tresult XH_COMCALL detachPlugin(Link::ITeskarPlugin* plugin) override {
        Log("detachPlugin " + KindOf(plugin));
        return tresult(E_FAIL);
    }
    tresult XH_COMCALL connectPlugin(Link::ITeskarPlugin* plugin) override {
        Log("connectPlugin " + KindOf(plugin));
        return kResultOk;
    }
    tresult XH_COMCALL createMemoryApi(xh::client::IXHQuorvel** memory) override {
        Log("createMemoryApi");
        if (!memory) return kResultFalse;
        auto create = gCreate.load();
        *memory = create ? create() : nullptr;
        return *memory ? kResultOk : kResultFalse;
    }
    tresult XH_COMCALL releaseObject(xh::client::IXHQuorvel* memory) override {
        Log("releaseObject");
        if (!memory) return kResultFalse;
        memory->Release();
        return kResultOk;
    }
};

Service gService;

class Getter final : public Link::ITeskarServiceGetter, public IPluginBase {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        const FUID a = FUID::fromTUID(iid);
        if (a == FUnknown::iid || a == Link::ITeskarServiceGetter::iid)
            *obj = static_cast<Link::ITeskarServiceGetter*>(this);
        else if (a == IPluginBase::iid)
            *obj = static_cast<IPluginBase*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 XH_COMCALL addRef() override { return uint32(++refs_); }
    uint32 XH_COMCALL release() override {
        // The count is kept in a local because refs_ is gone after the delete.
        const int32 left = --refs_;
        if (left == 0) delete this;
        return uint32(left);
    }
    tresult XH_COMCALL initialize(FUnknown*) override {
        Log("getter initialize");
        return gFailInitialize ? kResultFalse : kResultOk;
    }
    tresult XH_COMCALL terminate() override {
        Log("getter terminate");
        return kResultOk;
    }
    Link::ITeskarService* XH_COMCALL getService() override { return gNoService ? nullptr : &gService; }

private:
    // Starts with the creator's reference: a query makes it 2, and two releases delete the getter.
    std::atomic<int32> refs_{1};
};

FUnknown* createGetter(void*) {
    return static_cast<Link::ITeskarServiceGetter*>(new Getter);
}

}  // namespace

const Ext::ModuleClasses& Ext::moduleClasses() {
    static const FUID id(xh::ids::link::kClsidServiceGetter);
    static const ModuleClass entries[] = {
        {PClassInfo2(id.toTUID(), 0x7FFFFFFF, "Service Getter", "Teskar Service Getter", 0, "",
                     "Kestrafin Media Technologies", "1.0.0", "QPN 3.6.9"),
         &createGetter, nullptr},
    };
    // Points into entries, so both are static; the 1 must follow the number of rows.
    static const ModuleClasses classes{entries, 1};
    return classes;
}

// Looked up by its unmangled name, which checks no types: the parameters must match SetHooksProc.
extern "C" XH_EXPORT void ServiceDoubleSetHooks(hwlink_test::CreateMemoryHook create, hwlink_test::ServiceLogHook log,
                                                bool noService, bool failInitialize) {
    gCreate = create;
    gLog = log;
    gNoService = noService;
    gFailInitialize = failInitialize;
}
