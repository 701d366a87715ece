// A port: a byte pipe to one bulk port of a device, registered with the driver as a port
// client, with a receive thread and a send thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "library.h"

namespace xh::bulk {

class CUsbBulkPort;

class CReadDataThread final : public CThread {
public:
    explicit CReadDataThread(CUsbBulkPort& owner) : owner_(owner) {}
    ~CReadDataThread() override { Stop(); }
    HRESULT Stop() override;

private:
    void Run() override;
    CUsbBulkPort& owner_;
};

class CSendDataThread final : public CThread {
public:
    explicit CSendDataThread(CUsbBulkPort& owner) : owner_(owner) {}
    ~CSendDataThread() override { Stop(); }
    HRESULT Stop() override;

private:
    void Run() override;
    CUsbBulkPort& owner_;
};

class CUsbBulkPort final : public IUsbBulkPort {
public:
    static constexpr uint32_t kClientBufferBytes = 65536;
    static constexpr uint32_t kReadHeaderBytes = 16;
    static constexpr uint32_t kReadBufferBytes = kReadHeaderBytes + 65536;

    CUsbBulkPort(DeviceInfoRef device, uint32_t index);
    virtual ~CUsbBulkPort();

    // Opens the port with the driver: S_OK, or a failure after which the caller releases it.
    HRESULT Open();

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkPortObserver* observer) override;
    HRESULT XH_COMCALL Send(uint32_t mode, uint32_t length, const void* data, void* context) override;
    HRESULT XH_COMCALL Reserved(uint32_t value) override;

private:
    friend class CReadDataThread;
    friend class CSendDataThread;

    struct Entry {
        uint32_t mode;
        uint32_t length;
        const void* data;
        void* context;
        HRESULT status;
    };

    // Copies a block into the client buffer and hands it to the driver; the staging lock is
    // held. ok=false when the request failed; taken is the driver's answer.
    struct Write {
        bool ok;
        bool taken;
    };
    Write WriteBlock(const void* data, uint32_t length);
    // A request on the control handle the port was opened on; fails once that has gone.
    xhplat::IoResult Request(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
    void NotifySendDone(uint32_t success, void* context);
    void ReceiveAll();
    void Drain();
    void FailQueued();
    HRESULT WaitSynchronous(const std::shared_ptr<Entry>& entry);
    void LeaveSender();
    // After a step of the receive or send thread: when an observer dropped the last reference
    // from its call, destroys the port on that thread and returns true.
    bool EndAfterStep();

    std::atomic<ULONG> refs_{1};
    DeviceInfoRef device_;
    // The opening of the device's control handle the port's client id belongs to.
    std::atomic<uint64_t> generation_{0};
    const uint32_t index_;
    bool hasInput_ = false;
    bool hasOutput_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<uint32_t> clientId_{0};  // set before opened_
    CComSingleEvent receiveEvent_;
    CComSingleEvent sendEvent_;
    CReadDataThread reader_{*this};
    CSendDataThread sender_{*this};
    std::vector<uint8_t> readBuffer_;
    uint8_t* clientBuffer_ = nullptr;  // from IoBufferAllocate: the driver maps it

    CCriticalSection stagingLock_;
    std::deque<std::shared_ptr<Entry>> queue_;
    CCriticalSection observerLock_;
    ObserverMap<IUsbBulkPortObserver> observers_;

    CComSingleEvent completion_;
    CComSingleEvent idle_;
    std::atomic<long> senders_{1};
    std::atomic<bool> closing_{false};
    std::atomic<bool> released_{false};  // the last reference went on the port's own thread
};

}  // namespace xh::bulk
