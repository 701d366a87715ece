// The four device observers that the main object embeds: small COM objects with a reference
// count of their own and an owner that, when set, takes their reference counting and
// interface queries. Each hands its calls to a handler of the main object.
#pragma once

#include <atomic>

#include "xhclient/quorvel.h"
#include "xhclient/usbbulk.h"

namespace Kestrafin::Xhln4 {

// The COM part shared by the four: IUnknown over `Interface` with its own count.
template <class Interface>
class EmbeddedObserver : public Interface {
public:
    explicit EmbeddedObserver(const IID& iid) : iid_(iid) {}

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (owner_) return owner_->QueryInterface(iid, object);
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == iid_) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return owner_ ? owner_->AddRef() : ULONG(++refs_); }
    // Embedded: the count never frees the object, the main object does.
    ULONG XH_COMCALL Release() override { return owner_ ? owner_->Release() : ULONG(--refs_); }

    void setOwner(IUnknown* owner) { owner_ = owner; }
    int32_t observerRefs() const { return refs_; }

private:
    const IID iid_;
    std::atomic<int32_t> refs_{1};
    IUnknown* owner_ = nullptr;
};

// Device list changed (code 1 only) -> the handler; always 0.
class IMyUsbBulkObserver : public EmbeddedObserver<xh::client::IUsbBulkObserver> {
public:
    IMyUsbBulkObserver() : EmbeddedObserver(xh::client::kIID_IUsbBulkObserver) {}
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
    IMyUsbBulkDevObserver() : EmbeddedObserver(xh::client::kIID_IUsbBulkDevObserver) {}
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
    CmyMemObserver() : EmbeddedObserver(xh::client::kIID_IMemObserver) {}
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) override {
        return onMemoryNotify(element, channel, value, text) ? 1 : 0;
    }

protected:
    virtual bool onMemoryNotify(uint16_t element, uint16_t channel, int32_t value, const char16_t* text) = 0;
};

class CmyStatusObserver : public EmbeddedObserver<xh::client::IStatusObserver> {
public:
    CmyStatusObserver() : EmbeddedObserver(xh::client::kIID_IStatusObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) override {
        return onStatusNotify(code, data, value) ? 1 : 0;
    }

protected:
    virtual bool onStatusNotify(uint32_t code, void* data, uint32_t value) = 0;
};

}  // namespace Kestrafin::Xhln4
