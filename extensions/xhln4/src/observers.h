// The four device observers that the main object embeds: small COM objects with a reference
// count of their own and an owner that, when set, takes their reference counting and
// interface queries. Each hands its calls to a handler of the main object.
#pragma once

#include "xhclient/observer_sinks.h"
#include "xhclient/quorvel.h"
#include "xhclient/usbbulk.h"

namespace Kestrafin::Xhln4 {

// The COM part shared by the four: IUnknown over `Interface` with its own count; the main
// object frees them, never the count.
template <class Interface>
using EmbeddedObserver = xh::client::CountedObserver<Interface, xh::client::AtZero::Keep>;

// Device list changed (code 1 only) -> the handler; always 0.
class IMyUsbBulkObserver : public EmbeddedObserver<xh::client::IUsbBulkObserver> {
public:
    IMyUsbBulkObserver() : CountedObserver(xh::client::kIID_IUsbBulkObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t code) override {
        if (code == 1) onUsbBulkNotify();
        return 0;
    }

protected:
    virtual bool onUsbBulkNotify() = 0;
};

// Device parameters changed (code 1 only) -> the handler; always 0.
class IMyUsbBulkDevObserver : public EmbeddedObserver<xh::client::IUsbBulkDevObserver> {
public:
    IMyUsbBulkDevObserver() : CountedObserver(xh::client::kIID_IUsbBulkDevObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t code) override {
        if (code == 1) onUsbBulkDevNotify();
        return 0;
    }

protected:
    virtual bool onUsbBulkDevNotify() = 0;
};

// Every call to the handler; its boolean is the result.
class CmyMemObserver : public EmbeddedObserver<xh::client::IMemObserver> {
public:
    CmyMemObserver() : CountedObserver(xh::client::kIID_IMemObserver) {}
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
        return onMemoryNotify(element, channel, value, text) ? 1 : 0;
    }

protected:
    virtual bool onMemoryNotify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) = 0;
};

class CmyStatusObserver : public EmbeddedObserver<xh::client::IStatusObserver> {
public:
    CmyStatusObserver() : CountedObserver(xh::client::kIID_IStatusObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) override {
        return onStatusNotify(code, data, value) ? 1 : 0;
    }

protected:
    virtual bool onStatusNotify(uint32_t code, void* data, uint32_t value) = 0;
};

}  // namespace Kestrafin::Xhln4
