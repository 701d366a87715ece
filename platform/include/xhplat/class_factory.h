// A counted class factory for one class of an in-process server, handed out fresh by each
// DllGetClassObject call. `create(outer, iid, object)` makes the instance; LockServer counts
// on the module's lock counter, which its DllCanUnloadNow reads.
#pragma once

#include <atomic>
#include <new>

#include "xhplat/com.h"

namespace xhplat {

template <class Create>
class ClassFactory final : public IClassFactory {
public:
    ClassFactory(Create create, std::atomic<long>& locks) : create_(create), locks_(locks) {}

    // A new factory's `iid` face in `object`.
    static HRESULT Get(Create create, std::atomic<long>& locks, REFIID iid, void** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        auto* factory = new (std::nothrow) ClassFactory(create, locks);
        if (!factory) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }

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
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        return create_(outer, iid, object);
    }
    HRESULT XH_COMCALL LockServer(BOOL lock) override {
        lock ? ++locks_ : --locks_;
        return S_OK;
    }

private:
    Create create_;
    std::atomic<long>& locks_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace xhplat
