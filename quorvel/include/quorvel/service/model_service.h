// The device memory service's link to the interface: connect and disconnect, commands to the
// send thread, presence and sample rate, and the meter and status observer lists. Aggregated
// into the device memory object, which is its controlling unknown.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quorvel/service/service_threads.h"
#include "quorvel/service/usb_bulk_link.h"
#include "xhclient/quorvel.h"

namespace xh::quorvel {

// What the service needs of the device memory object: the receive side writes into it, and
// a posted scene store clears its modified flag.
class ServiceMemory : public DeviceMemorySink {
public:
    virtual void ClearModified() = 0;

protected:
    ~ServiceMemory() = default;
};

class ModelService;

// Relays: the receive side and the link's sinks call them; each passes the call to every
// observer of its list. Their IUnknown is the model service's.
class MeterRelay final : public client::IMeterObserver, public MeterSink {
public:
    explicit MeterRelay(ModelService& service) : service_(service) {}
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL Notify(const uint32_t* values, uint32_t count) override;
    void OnMeters(const uint32_t* values, uint32_t count) override { Notify(values, count); }

private:
    ModelService& service_;
};

class StatusRelay final : public client::IStatusObserver, public StatusSink {
public:
    explicit StatusRelay(ModelService& service) : service_(service) {}
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t value) override;
    void OnStatus(uint32_t code, void* data, uint32_t value) override { Notify(code, data, value); }

private:
    ModelService& service_;
};

class ModelService final : public client::IModelService {
public:
    // outer: the controlling unknown (not counted); memory: not owned, outlives the service.
    // The result holds one reference of its own, dropped by ReleaseInner.
    static ModelService* Create(IUnknown* outer, ServiceMemory* memory,
                                const ServiceTiming& timing = kServiceTiming);

    // The non-delegating unknown the outer keeps.
    IUnknown* inner() { return &inner_; }
    // The outer's count reached zero and it is being destroyed: from now on Release counts
    // on the service's own count.
    void OuterReleasing() { outerAlive_ = false; }

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL AddMeterObserver(client::IMeterObserver* observer) override;
    HRESULT XH_COMCALL RemoveMeterObserver(client::IMeterObserver* observer) override;
    HRESULT XH_COMCALL SendControlSwitchOff() override;
    HRESULT XH_COMCALL SendControlSwitchOn() override;
    HRESULT XH_COMCALL SendRequest(uint32_t command, const void* data, uint32_t length) override;
    HRESULT XH_COMCALL AddStatusObserver(client::IStatusObserver* observer) override;
    HRESULT XH_COMCALL RemoveStatusObserver(client::IStatusObserver* observer) override;
    HRESULT XH_COMCALL Connect() override;
    HRESULT XH_COMCALL Disconnect() override;
    HRESULT XH_COMCALL GetSampleRate(uint32_t* rate) override;
    HRESULT XH_COMCALL IsDevicePresent() override;
    void XH_COMCALL ReservedDestructorSlot() override {}
    HRESULT XH_COMCALL SendCommand(uint32_t command, const void* data, uint32_t length,
                                   uint32_t hold) override;

    // For tests and the owner.
    CmdSendThread* sendThread() { return send_.get(); }
    UsbBulkLink* link() { return link_; }

private:
    friend class MeterRelay;
    friend class StatusRelay;
    class Inner final : public IUnknown {
    public:
        explicit Inner(ModelService& s) : s_(s) {}
        HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
        ULONG XH_COMCALL AddRef() override;
        ULONG XH_COMCALL Release() override;

    private:
        ModelService& s_;
    };

    ModelService(IUnknown* outer, ServiceMemory* memory, const ServiceTiming& timing);
    ~ModelService();
    ULONG ReleaseOwn();
    void RelayMeters(const uint32_t* values, uint32_t count);
    void RelayStatus(uint32_t code, void* data, uint32_t value);

    IUnknown* outer_;
    std::atomic<bool> outerAlive_{true};
    std::atomic<uint32_t> refs_{1};
    Inner inner_{*this};
    ServiceMemory* memory_;
    const ServiceTiming timing_;
    MeterRelay meterRelay_{*this};
    StatusRelay statusRelay_{*this};
    std::recursive_mutex listLock_;
    std::vector<client::IMeterObserver*> meterObservers_;
    std::vector<client::IStatusObserver*> statusObservers_;
    UsbBulkLink* link_ = nullptr;
    std::unique_ptr<CmdSendThread> send_;
};

}  // namespace xh::quorvel
