/*
 * Presents the device to clients as a COM object that can be aggregated into an outer one. Connect
 * opens the USB link and starts the command thread; commands then go through that thread, queued
 * or at once, while meters and status from the link come back through two relays to the registered
 * observers. Public reference counting goes to the outer object, and the inner unknown holds the
 * service's own count. The command thread works on the link's port, so it has to let go of it
 * before the link closes it.
 */
#include "quorvel/service/model_service.h"

#include <algorithm>
#include <new>

namespace xh::quorvel {

using namespace client;

// --- relays -----------------------------------------------------------------------------------

HRESULT MeterRelay::QueryInterface(REFIID iid, void** object) { return service_.QueryInterface(iid, object); }
// A relay has no count of its own: a reference to it counts as one to the service.
ULONG MeterRelay::AddRef() { return service_.AddRef(); }
ULONG MeterRelay::Release() { return service_.Release(); }
HRESULT MeterRelay::Notify(const uint32_t* values, uint32_t count) {
    service_.RelayMeters(values, count);
    return S_OK;
}

HRESULT StatusRelay::QueryInterface(REFIID iid, void** object) { return service_.QueryInterface(iid, object); }
ULONG StatusRelay::AddRef() { return service_.AddRef(); }
ULONG StatusRelay::Release() { return service_.Release(); }
HRESULT StatusRelay::Notify(uint32_t code, void* data, uint32_t value) {
    service_.RelayStatus(code, data, value);
    return S_OK;
}

// The lock stays held so that a removed observer is never called after its removal returned;
// the calls go through a copy so an observer that edits the list on this thread is safe.
void ModelService::RelayMeters(const uint32_t* values, uint32_t count) {
    std::lock_guard hold(listLock_);
    const auto snapshot = meterObservers_;
    for (IMeterObserver* o : snapshot)
        if (o) o->Notify(values, count);
}

void ModelService::RelayStatus(uint32_t code, void* data, uint32_t value) {
    std::lock_guard hold(listLock_);
    const auto snapshot = statusObservers_;
    for (IStatusObserver* o : snapshot)
        if (o) o->Notify(code, data, value);
}

// --- aggregation ------------------------------------------------------------------------------

ModelService* ModelService::Create(IUnknown* outer, ServiceMemory* memory, const ServiceTiming& timing) {
    try {
        return new ModelService(outer, memory, timing);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Without an outer object, outer_ points to the service's own inner unknown, so the public methods
// can delegate in the same way in both cases.
ModelService::ModelService(IUnknown* outer, ServiceMemory* memory, const ServiceTiming& timing)
    : outer_(outer ? outer : &inner_), memory_(memory), timing_(timing) {
    link_ = CreateUsbBulkLink(&statusRelay_, memory_, &meterRelay_, timing_);
}

ModelService::~ModelService() {
    // The output thread uses the link's port, so it goes before the link.
    send_.reset();
    DestroyUsbBulkLink(link_);
    link_ = nullptr;
}

ULONG ModelService::ReleaseOwn() {
    // The count is kept in a local, because the object may be gone by the return.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT ModelService::Inner::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The inner unknown hands out itself for IUnknown and counts on refs_ directly; an outer
    // object controls the service's lifetime through it.
    if (iid == IID_IUnknown) {
        *object = this;
        AddRef();
        return S_OK;
    }
    if (iid == kIID_IModelService) {
        *object = static_cast<IModelService*>(&s_);
        // This reference goes through the service's AddRef and so counts on the outer object, as
        // COM aggregation requires.
        s_.AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}
ULONG ModelService::Inner::AddRef() { return ++s_.refs_; }
ULONG ModelService::Inner::Release() { return s_.ReleaseOwn(); }

HRESULT ModelService::QueryInterface(REFIID iid, void** object) { return outer_->QueryInterface(iid, object); }

ULONG ModelService::AddRef() {
    // When outerAlive_ is false, the calls count on refs_ and do not reach outer_.
    if (outerAlive_) return outer_->AddRef();
    return ++refs_;
}

ULONG ModelService::Release() {
    if (outerAlive_) return outer_->Release();
    return ReleaseOwn();
}

// --- observer lists ---------------------------------------------------------------------------

HRESULT ModelService::AddMeterObserver(IMeterObserver* observer) {
    std::lock_guard hold(listLock_);
    try {
        meterObservers_.push_back(observer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ModelService::RemoveMeterObserver(IMeterObserver* observer) {
    std::lock_guard hold(listLock_);
    // Removes all entries for this observer: one added twice is called twice per event until then.
    // An unknown observer is no error.
    std::erase(meterObservers_, observer);
    return S_OK;
}

HRESULT ModelService::AddStatusObserver(IStatusObserver* observer) {
    std::lock_guard hold(listLock_);
    try {
        statusObservers_.push_back(observer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ModelService::RemoveStatusObserver(IStatusObserver* observer) {
    std::lock_guard hold(listLock_);
    std::erase(statusObservers_, observer);
    return S_OK;
}

// --- commands ---------------------------------------------------------------------------------

HRESULT ModelService::SendControlSwitchOff() {
    if (!send_) return E_FAIL;
    // Unlike switching on, which is queued, this returns after the command has been built and
    // reports whether that worked.
    return send_->SendNow(kCmdMeterOff, nullptr, 0) ? S_OK : E_FAIL;
}

HRESULT ModelService::SendControlSwitchOn() { return SendRequest(kCmdMeterOn, nullptr, 0); }

HRESULT ModelService::SendRequest(uint32_t command, const void* data, uint32_t length) {
    if (!send_) return E_FAIL;
    if (command == kCmdClientValue) return send_->SendNow(command, data, length) ? S_OK : E_FAIL;
    return SendCommand(command, data, length, 0);
}

HRESULT ModelService::SendCommand(uint32_t command, const void* data, uint32_t length, uint32_t hold) {
    if (!send_) return E_FAIL;
    if (!send_->Post(command, data, length, hold != 0)) return E_FAIL;
    // Cleared when the command is accepted; the device may not have received it yet.
    if (command == kCmdStoreScene && memory_) memory_->ClearModified();
    return S_OK;
}

// --- connection -------------------------------------------------------------------------------

HRESULT ModelService::Connect() {
    if (!link_) return E_FAIL;
    // The output thread lets go of the port before the link drops it.
    if (send_) send_->out().SetPort(nullptr);
    if (!link_->Open()) return E_FAIL;
    if (send_) {
        // The command thread survives a reconnect, and frames its output thread still holds go to
        // the new port.
        send_->out().SetPort(link_->port());
        return S_OK;
    }
    try {
        send_ = std::make_unique<CmdSendThread>(link_->port(), timing_);
    } catch (const std::bad_alloc&) {
        link_->Close();
        return E_FAIL;
    }
    send_->StartAll();
    return S_OK;
}

HRESULT ModelService::Disconnect() {
    if (!link_) return E_FAIL;
    if (send_) send_->out().SetPort(nullptr);
    link_->Close();
    return S_OK;
}

HRESULT ModelService::GetSampleRate(uint32_t* rate) {
    if (!rate) return E_POINTER;
    if (!link_) return E_FAIL;
    return link_->GetSampleRate(rate) ? S_OK : E_FAIL;
}

HRESULT ModelService::IsDevicePresent() {
    if (!link_) return E_FAIL;
    // S_FALSE is a success code, so callers must compare with S_OK to learn whether a device is
    // there.
    return link_->IsDevicePresent() ? S_OK : S_FALSE;
}

}  // namespace xh::quorvel
