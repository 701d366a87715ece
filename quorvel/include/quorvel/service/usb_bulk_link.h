// The device memory service's client of the bulk-transfer library: finds the supported
// interface, opens its device and one port, and keeps the three sinks through which the
// library reports list changes, parameter changes and received bytes.
//
// Open, Close, IsDevicePresent and GetSampleRate run on the client's thread (one at a time);
// the sinks run on the library's threads and may outlive the link while the library holds
// them; the link detaches them before it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "quorvel/service/service_threads.h"
#include "xhclient/usbbulk.h"

namespace xh::quorvel {

// Status codes the link reports.
inline constexpr uint32_t kStatusPresence = 2;    // value 1: a supported interface is listed
inline constexpr uint32_t kStatusSampleRate = 3;  // value: the open device's rate in Hz

class UsbBulkLink;

namespace detail {
// A sink's QueryInterface: IUnknown and its own interface `own`.
template <class Self>
HRESULT SinkQuery(Self* self, REFIID iid, const IID& own, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != own) return E_NOINTERFACE;
    *object = self;
    self->AddRef();
    return S_OK;
}

// A sink's Release: the last reference deletes it.
template <class Self>
ULONG SinkRelease(Self* self, std::atomic<uint32_t>& refs) {
    const ULONG left = --refs;
    if (left == 0) delete self;
    return left;
}
}  // namespace detail

// Received bytes: owns the receive thread.
class UsbBulkPortObserver final : public client::IUsbBulkPortObserver {
public:
    UsbBulkPortObserver(DeviceMemorySink* memory, MeterSink* meters, StatusSink* status,
                        const ServiceTiming& timing);
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL Notify(client::IUsbBulkPort* port, uint32_t code, void* data,
                              void* context) override;
    MidiReceiveThread* receiver() { return receiver_; }
    // The link is going: the receive thread stops now, although the library may still hold
    // a reference and deliver bytes (which are then dropped).
    void Detach();
    // Stops the receive thread and destroys it with its unparsed frames. Only the last
    // Release deletes the sink.
    ~UsbBulkPortObserver();

private:
    std::atomic<uint32_t> refs_{1};
    MidiReceiveThread* receiver_;
};

// A change observer of the library (`Interface`, whose Notify takes a code, answered as
// `own`; `Self` the final class): it reports code 1 to the status sink through the link until
// the link detaches it.
template <class Interface, class Self>
class UsbBulkChangeObserver : public Interface {
public:
    UsbBulkChangeObserver(StatusSink* status, UsbBulkLink* link, const IID& own)
        : status_(status), link_(link), own_(own) {}
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        return detail::SinkQuery(this, iid, own_, object);
    }
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override { return detail::SinkRelease(static_cast<Self*>(this), refs_); }
    // The link is going: waits for a notification in progress; later ones do nothing.
    void Detach() {
        std::lock_guard hold(lock_);
        status_ = nullptr;
        link_ = nullptr;
    }

protected:
    // Notify's body: code 1 runs `report` while attached, any other code fails.
    template <class Report>
    HRESULT ReportChange(uint32_t code, Report report) {
        if (code != 1) return E_FAIL;
        std::lock_guard hold(lock_);
        if (link_ && status_) report();
        return S_OK;
    }

    std::atomic<uint32_t> refs_{1};
    std::recursive_mutex lock_;  // a client may release the service from its callback
    StatusSink* status_;
    UsbBulkLink* link_;
    const IID& own_;
};

// Parameters of the open device changed: status code 3 with the rate.
class UsbBulkDevObserver final : public UsbBulkChangeObserver<client::IUsbBulkDevObserver, UsbBulkDevObserver> {
public:
    UsbBulkDevObserver(StatusSink* status, UsbBulkLink* link)
        : UsbBulkChangeObserver(status, link, client::kIID_IUsbBulkDevObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t code) override;
};

// The library's device list changed: status code 2 with the presence.
class UsbBulkObserver final : public UsbBulkChangeObserver<client::IUsbBulkObserver, UsbBulkObserver> {
public:
    UsbBulkObserver(StatusSink* status, UsbBulkLink* link)
        : UsbBulkChangeObserver(status, link, client::kIID_IUsbBulkObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t code) override;
};

class UsbBulkLink {
public:
    UsbBulkLink(StatusSink* status, DeviceMemorySink* memory, MeterSink* meters,
                const ServiceTiming& timing);
    ~UsbBulkLink();
    UsbBulkLink(const UsbBulkLink&) = delete;
    UsbBulkLink& operator=(const UsbBulkLink&) = delete;

    // Drops any open port and device, then opens the first supported interface in list order
    // with a port that opens. True when a port is open afterwards.
    bool Open();
    void Close();
    bool IsDevicePresent();
    bool GetSampleRate(uint32_t* rate);

    bool hasLibrary() const { return bulk_ != nullptr; }
    // For the output thread, which holds no reference of its own.
    client::IUsbBulkPort* port() const { return port_; }
    MidiReceiveThread* receiver() { return portSink_->receiver(); }

private:
    client::IUsbBulk* bulk_ = nullptr;
    client::IUsbBulkDev* device_ = nullptr;
    client::IUsbBulkPort* port_ = nullptr;
    UsbBulkPortObserver* portSink_;
    UsbBulkDevObserver* devSink_;
    UsbBulkObserver* listSink_;
    bool comInitialized_ = false;
    std::thread::id comThread_;
};

UsbBulkLink* CreateUsbBulkLink(StatusSink* status, DeviceMemorySink* memory, MeterSink* meters,
                               const ServiceTiming& timing = kServiceTiming);
void DestroyUsbBulkLink(UsbBulkLink* link);

}  // namespace xh::quorvel
