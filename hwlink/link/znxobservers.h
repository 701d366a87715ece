// The handler faces through which the link objects hear the device memory service, and the
// observer objects that the service calls. An observer forwards each notification to its
// handler and takes no lock: it runs on the service's threads (the receive thread for device
// changes, the writer's thread for writes with notification, the meter thread for meters).
#pragma once

#include <cstdint>

#include "xhclient/observer_sinks.h"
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
class ZNXObserver : public xh::client::CountedObserver<Interface, xh::client::AtZero::Delete> {
public:
    ZNXObserver(const IID& iid, IUnknown* outer)
        : xh::client::CountedObserver<Interface, xh::client::AtZero::Delete>(iid, outer) {}

    // Null stops forwarding. Set before the observer is registered.
    void setHandler(Handler* handler) { mHandler = handler; }
    Handler* handler() const { return mHandler; }

protected:
    Handler* mHandler = nullptr;
};

class ZNXMemObserver final : public ZNXObserver<xh::client::IMemObserver, ZNXMemHandler> {
public:
    explicit ZNXMemObserver(IUnknown* outer = nullptr) : ZNXObserver(xh::client::kIID_IMemObserver, outer) {}
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
        if (mHandler) mHandler->onMemoryChanged(element, channel, value, text);
        return S_OK;
    }
};

class ZNXMeterObserver final : public ZNXObserver<xh::client::IMeterObserver, ZNXMeterHandler> {
public:
    explicit ZNXMeterObserver(IUnknown* outer = nullptr) : ZNXObserver(xh::client::kIID_IMeterObserver, outer) {}
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override {
        if (mHandler) mHandler->onMeterValues(values, count);
        return S_OK;
    }
};

}  // namespace Kestrafin::Link
