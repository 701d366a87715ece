// Process-local class factories registered with RegisterClassObject.
#include "com_internal.h"

#include <mutex>
#include <vector>

namespace xhplat {

namespace {

// Each entry owns one reference on its factory, taken in RegisterClassObject and given up in
// RevokeClassObject.
struct FactoryEntry {
    uint32_t cookie;
    CLSID clsid;
    IClassFactory* factory;
};

std::mutex gFactoryMutex;
std::vector<FactoryEntry> gEntries;
// Starts at 1 because RegisterClassObject answers 0 for a null factory.
uint32_t gNextCookie = 1;

}  // namespace

uint32_t RegisterClassObject(REFCLSID clsid, IClassFactory* factory) {
    if (!factory) return 0;
    factory->AddRef();
    std::lock_guard lock(gFactoryMutex);
    const uint32_t cookie = gNextCookie++;
    gEntries.push_back({cookie, clsid, factory});
    return cookie;
}

bool RevokeClassObject(uint32_t cookie) {
    IClassFactory* factory = nullptr;
    {
        std::lock_guard lock(gFactoryMutex);
        for (auto it = gEntries.begin(); it != gEntries.end(); ++it) {
            if (it->cookie == cookie) {
                factory = it->factory;
                gEntries.erase(it);
                break;
            }
        }
    }
    if (!factory) return false;
    // Released after the lock has gone: a last Release may run the factory's destructor, and if
    // that called back into these functions it would block on the mutex, which is not recursive.
    factory->Release();
    return true;
}

IClassFactory* FindRegisteredFactory(REFCLSID clsid) {
    std::lock_guard lock(gFactoryMutex);
    // Newest first: with one class registered under cookies 1 and 2, the second factory is found
    // until cookie 2 is revoked, then the first again.
    for (auto it = gEntries.rbegin(); it != gEntries.rend(); ++it) {
        if (it->clsid == clsid) {
            // Taken under the lock, so that a revoke on another thread cannot drop the last
            // reference before the caller has its own.
            it->factory->AddRef();
            return it->factory;
        }
    }
    return nullptr;
}

HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // A factory found here decides the outcome: its failure is returned as it is, without trying
    // the registered server.
    if (IClassFactory* factory = FindRegisteredFactory(clsid)) {
        const HRESULT hr = factory->CreateInstance(outer, iid, object);
        factory->Release();
        return hr;
    }
    return CreateRegisteredInstance(clsid, outer, iid, object);
}

}  // namespace xhplat
