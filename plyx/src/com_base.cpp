/*
 * Supplies the COM plumbing beneath the driver object: reference counting, interface queries,
 * aggregation and the class factory. A host gets a CClassFactory, whose CreateInstance builds the
 * object through the class template's create function. Counters() holds the module-wide server
 * locks and live objects that CanUnloadNow reads.
 */
#include "plyx/com_base.h"

#include <new>

namespace xh::plyx {

ModuleCounters& Counters() {
    static ModuleCounters counters;
    return counters;
}

// Without an outer object, the object's own non-delegating interface plays the outer; the cast
// relies on both interfaces having the same three-slot layout.
CUnknown::CUnknown(IUnknown* outer)
    : outer_(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {}

HRESULT CUnknown::GetInterface(IUnknown* face, void** object) {
    *object = face;
    face->AddRef();
    return S_OK;
}

HRESULT XH_COMCALL CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown)
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), object);
    return E_NOINTERFACE;
}

ULONG XH_COMCALL CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(refs_.fetch_add(1) + 1); }

ULONG XH_COMCALL CUnknown::NonDelegatingRelease() {
    const int32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) {
        // A QueryInterface/Release pair inside the destructor must not delete twice.
        refs_.store(1);
        delete this;
        return 0;
    }
    // 0 is reported only when the object was destroyed.
    return static_cast<ULONG>(left > 1 ? left : 1);
}

HRESULT XH_COMCALL CClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG XH_COMCALL CClassFactory::AddRef() { return static_cast<ULONG>(refs_.fetch_add(1) + 1); }

ULONG XH_COMCALL CClassFactory::Release() {
    const int32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT XH_COMCALL CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // An aggregating caller may ask just for IUnknown, since it needs the non-delegating one.
    if (outer && iid != IID_IUnknown) return E_NOINTERFACE;
    CUnknown* created = class_->create(outer);
    if (!created) return E_OUTOFMEMORY;
    // The temporary reference spans the query: dropping it leaves the caller's reference, or
    // deletes the object when the interface was refused.
    created->NonDelegatingAddRef();
    const HRESULT hr = created->NonDelegatingQueryInterface(iid, object);
    created->NonDelegatingRelease();
    return hr;
}

HRESULT XH_COMCALL CClassFactory::LockServer(BOOL lock) {
    if (lock)
        Counters().serverLocks.fetch_add(1);
    else
        Counters().serverLocks.fetch_sub(1);
    return S_OK;
}

HRESULT CanUnloadNow() {
    return Counters().serverLocks.load() > 0 || Counters().liveObjects.load() > 0 ? S_FALSE : S_OK;
}

}  // namespace xh::plyx
