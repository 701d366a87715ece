// The handler faces through which the link objects hear the device memory service, and the
// observer objects that the service calls. An observer forwards each notification to its
// handler and takes no lock: it runs on the service's threads (the receive thread for device
// changes, the writer's thread for writes with notification, the meter thread for meters).
#pragma once

#include <atomic>
#include <cstdint>

#include "xhclient/quorvel.h"

namespace Kestrafin::Link {

// Implemented by the processor and the controller.
class ZNXMemHandler {
public:
    virtual ~ZNXMemHandler() = default;
    virtual int32_t onMemoryChanged(uint16_t address, uint16_t channel, int32_t value, const char16_t* text) = 0;
};

// Implemented by the processor.
class ZNXMeterHandler {
public:
    virtual ~ZNXMeterHandler() = default;
    virtual int32_t onMeterValues(const uint32_t* values, uint32_t count) = 0;
};

// Reference-counted (starts at 1, deletes itself at 0). An outer object, when set, answers
// the interface query and the counting in its place.
template <class Interface, class Handler>
class ZNXObserver : public Interface {
public:
    explicit ZNXObserver(IUnknown* outer = nullptr) : mOuter(outer) {}
    virtual ~ZNXObserver() = default;

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override {
        if (mOuter) return mOuter->AddRef();
        return ULONG(mRefs.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    ULONG XH_COMCALL Release() override {
        if (mOuter) return mOuter->Release();
        const int32_t left = mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return ULONG(left);
    }

    // Null stops forwarding. Set before the observer is registered.
    void setHandler(Handler* handler) { mHandler = handler; }
    Handler* handler() const { return mHandler; }

protected:
    static const IID& ownIid();

    std::atomic<int32_t> mRefs{1};
    IUnknown* mOuter;
    Handler* mHandler = nullptr;
};

class ZNXMemObserver final : public ZNXObserver<xh::client::IMemObserver, ZNXMemHandler> {
public:
    using ZNXObserver::ZNXObserver;
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
        if (mHandler) mHandler->onMemoryChanged(element, channel, value, text);
        return S_OK;
    }
};

class ZNXMeterObserver final : public ZNXObserver<xh::client::IMeterObserver, ZNXMeterHandler> {
public:
    using ZNXObserver::ZNXObserver;
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override {
        if (mHandler) mHandler->onMeterValues(values, count);
        return S_OK;
    }
};

template <>
inline const IID& ZNXObserver<xh::client::IMemObserver, ZNXMemHandler>::ownIid() {
    return xh::client::kIID_IMemObserver;
}

template <>
inline const IID& ZNXObserver<xh::client::IMeterObserver, ZNXMeterHandler>::ownIid() {
    return xh::client::kIID_IMeterObserver;
}

template <class Interface, class Handler>
HRESULT XH_COMCALL ZNXObserver<Interface, Handler>::QueryInterface(REFIID iid, void** object) {
    if (mOuter) return mOuter->QueryInterface(iid, object);
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == ownIid()) {
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

}  // namespace Kestrafin::Link
