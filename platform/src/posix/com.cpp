#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "../com_internal.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"

namespace xhplat {

namespace {
thread_local int tComInitCount = 0;
}

void* TaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void* TaskMemRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void TaskMemFree(void* block) { std::free(block); }

HRESULT ComInitialize(bool) { return tComInitCount++ == 0 ? S_OK : S_FALSE; }

void ComUninitialize() {
    if (tComInitCount > 0) --tComInitCount;
}

}  // namespace xhplat

namespace xhplat {

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

struct LoadedServer {
    std::u16string path;
    ModuleHandle module;
    CanUnloadNowFn canUnloadNow;
};

std::mutex gServersMutex;
std::vector<LoadedServer> gServers;

}  // namespace

// Registry lookup, module load, DllGetClassObject, IClassFactory::CreateInstance.
HRESULT CreateRegisteredInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
    RegKey server;
    if (RegKey::Open(RegRoot::ClassesRoot, u"CLSID\\" + GuidToString16(clsid) + u"\\InprocServer32",
                     server) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    const auto path = server.ReadString(u"");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;

    GetClassObjectFn getClassObject = nullptr;
    {
        std::lock_guard lock(gServersMutex);
        ModuleHandle module = nullptr;
        for (const auto& s : gServers)
            if (s.path == *path) module = s.module;
        if (!module) {
            module = ModuleLoad(*path);
            if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
            auto canUnload = reinterpret_cast<CanUnloadNowFn>(ModuleSymbol(module, "DllCanUnloadNow"));
            gServers.push_back({*path, module, canUnload});
        }
        getClassObject = reinterpret_cast<GetClassObjectFn>(ModuleSymbol(module, "DllGetClassObject"));
    }
    if (!getClassObject) return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

void FreeUnusedLibraries() {
    std::lock_guard lock(gServersMutex);
    for (auto it = gServers.begin(); it != gServers.end();) {
        if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
            ModuleFree(it->module);
            it = gServers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace xhplat
