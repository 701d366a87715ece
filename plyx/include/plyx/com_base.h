// The COM base of the low-latency driver module: a live-object counter, an aggregatable
// IUnknown and the class factory.
#pragma once

#include <atomic>
#include <cstdint>

#include "xhplat/com.h"

namespace xh::plyx {

// Process-wide counters of the module (per process: they die with it).
struct ModuleCounters {
    std::atomic<int32_t> liveObjects{0};
    std::atomic<int32_t> serverLocks{0};
    std::atomic<int32_t> bufferSwitchThreads{0};
    std::atomic<int32_t> notificationThreads{0};
};
ModuleCounters& Counters();

struct INonDelegatingUnknown {
    virtual HRESULT XH_COMCALL NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG XH_COMCALL NonDelegatingAddRef() = 0;
    virtual ULONG XH_COMCALL NonDelegatingRelease() = 0;
};

// Counts every live instance.
class CBaseObject {
public:
    CBaseObject() { Counters().liveObjects.fetch_add(1); }
    virtual ~CBaseObject() { Counters().liveObjects.fetch_sub(1); }
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // `outer` null: the object is its own outer unknown.
    explicit CUnknown(IUnknown* outer);

    HRESULT XH_COMCALL NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL NonDelegatingAddRef() override;
    ULONG XH_COMCALL NonDelegatingRelease() override;

protected:
    IUnknown* Outer() const { return outer_; }
    // Hands out `face` with one reference taken through it.
    static HRESULT GetInterface(IUnknown* face, void** object);

private:
    IUnknown* outer_;
    std::atomic<int32_t> refs_{0};
};

using CreateFunction = CUnknown* (*)(IUnknown* outer);

struct ClassTemplate {
    GUID clsid;
    CreateFunction create;
};

class CClassFactory final : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const ClassTemplate* cls) : class_(cls) {}

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT XH_COMCALL LockServer(BOOL lock) override;

private:
    const ClassTemplate* class_;
    std::atomic<int32_t> refs_{1};
};

// The module's class-object lookup and unload check.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT CanUnloadNow();

}  // namespace xh::plyx
