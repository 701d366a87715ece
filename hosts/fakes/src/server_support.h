// Pieces every fake server module shares: the module's object and lock counts, a class
// factory over a create function, and the server entries over the module's classes.
#pragma once

#include <atomic>
#include <cstring>
#include <span>
#include <string>

#include "xhplat/com.h"
#include "xhplat/process.h"

namespace xh::fakes {

// Counts of the module that includes this header; each server module is one source file.
// Internal linkage: shared (unique) symbols would merge the counts of both modules and keep
// them from unloading.
static std::atomic<long> gModuleObjects{0};
static std::atomic<long> gModuleLocks{0};

// The reference count and IUnknown of an object that answers the listed interfaces.
class RefCounted {
public:
    RefCounted() { ++gModuleObjects; }
    virtual ~RefCounted() { --gModuleObjects; }
    ULONG AddRefImpl() { return ++refs_; }
    // A reference taken through a list of live objects that does not hold references: false
    // when the object's last reference is already gone and it is on its way out.
    bool TryAddRef() {
        ULONG n = refs_.load();
        while (n != 0)
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }
    ULONG ReleaseImpl() {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

using CreateFunction = HRESULT (*)(REFIID iid, void** object);

// A static class factory for one class; lives as long as the module.
class StaticFactory final : public IClassFactory {
public:
    explicit StaticFactory(CreateFunction create) : create_(create) {}
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 2; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(iid, object);
    }
    HRESULT XH_COMCALL LockServer(BOOL lock) override {
        lock ? ++gModuleLocks : --gModuleLocks;
        return S_OK;
    }

private:
    CreateFunction create_;
};

// Makes a `T` and hands out its `iid` face; the factories' create function.
template <class T>
HRESULT Create(REFIID iid, void** object) {
    T* t = new T;
    const HRESULT hr = t->QueryInterface(iid, object);
    t->Release();
    return hr;
}

// A class the module serves: its id, its factory and the name it is registered under.
struct ServedClass {
    CLSID clsid;
    StaticFactory* factory;
    const char16_t* name;
};
using ServedClasses = std::span<const ServedClass>;

// The bodies of the module's four server entries. `inModule` is an address inside the module
// (one of its entries), whose file is registered.
inline HRESULT GetClassObject(ServedClasses classes, REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const ServedClass& c : classes)
        if (clsid == c.clsid) return c.factory->QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

inline HRESULT CanUnloadNow() { return gModuleObjects == 0 && gModuleLocks == 0 ? S_OK : S_FALSE; }

// Registers the classes in order and stops at the first that fails.
inline HRESULT RegisterServer(ServedClasses classes, const void* inModule) {
    const std::u16string path = xhplat::ModuleFilePath(inModule);
    if (path.empty()) return SELFREG_E_CLASS;
    HRESULT hr = S_OK;
    for (size_t i = 0; i < classes.size() && hr == S_OK; ++i)
        hr = xhplat::RegisterInprocServer(classes[i].clsid, path, u"Both", classes[i].name);
    return hr;
}

// Unregisters the classes in reverse order; the first class's result is the answer.
inline HRESULT UnregisterServer(ServedClasses classes) {
    HRESULT hr = S_OK;
    for (size_t i = classes.size(); i > 0; --i) hr = xhplat::UnregisterInprocServer(classes[i - 1].clsid);
    return hr;
}

// Defines the module's four exported server entries over its table of classes (an array of
// ServedClass); used once, at file scope, by each server module.
#define XH_FAKE_SERVER_ENTRIES(classes)                                                              \
    extern "C" {                                                                                   \
    XH_EXPORT HRESULT XH_COMCALL DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {    \
        return xh::fakes::GetClassObject(classes, clsid, iid, object);                             \
    }                                                                                              \
    XH_EXPORT HRESULT XH_COMCALL DllCanUnloadNow() { return xh::fakes::CanUnloadNow(); }           \
    XH_EXPORT HRESULT XH_COMCALL DllRegisterServer() {                                             \
        return xh::fakes::RegisterServer(classes, reinterpret_cast<const void*>(&DllRegisterServer)); \
    }                                                                                              \
    XH_EXPORT HRESULT XH_COMCALL DllUnregisterServer() { return xh::fakes::UnregisterServer(classes); } \
    }

// Copies a text into a caller's buffer, cut to fit; E_INVALIDARG for no room.
inline HRESULT CopyText(const std::string& text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return E_INVALIDARG;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return S_OK;
}

}  // namespace xh::fakes
