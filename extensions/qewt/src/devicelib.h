// The extension's view of the bulk-transfer library: one module-wide ZUsbPlyxDeviceLib with
// one ZUsbDevInfo per device model, each with an open port and a queue of system-exclusive
// messages that the service object's idle call sends one at a time.
//
// Locks, always in this order: the caller's object lock (service or direct-monitoring
// object), then libraryLock() (the library's life), then an entry's own lock (its queue
// and port). The port observer runs on the library's threads and touches only its busy
// flag and the copy it frees.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/source/flock.h"
#include "extbase/tcontainer.h"
#include "xhclient/usbbulk.h"

namespace Kestrafin::Qewt {

using Base::Thread::FGuard;
using Base::Thread::FLock;

// Last byte of a system exclusive message.
inline constexpr uint8_t kSysexEnd = 0xF7;
// Longest message a port takes in one send.
inline constexpr uint32_t kMaxMessage = xh::client::kUsbBulkMaxSend;

// IUnknown over `Interface` with a count of its own that frees the object at 0.
template <class Interface>
class CountedObserver : public Interface {
public:
    explicit CountedObserver(const IID& iid) : iid_(iid) {}
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == iid_) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ULONG(++refs_); }
    ULONG XH_COMCALL Release() override {
        const int32_t left = --refs_;
        if (left == 0) delete this;
        return ULONG(left);
    }

protected:
    virtual ~CountedObserver() = default;

private:
    const IID iid_;
    std::atomic<int32_t> refs_{1};
};

// Device list changes: nothing to do, the next direct-monitoring object refreshes.
class IMyQewtUsbBulkObserver : public CountedObserver<xh::client::IUsbBulkObserver> {
public:
    IMyQewtUsbBulkObserver() : CountedObserver(xh::client::kIID_IUsbBulkObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t) override { return 0; }
};

class IMyQewtUsbBulkDevObserver : public CountedObserver<xh::client::IUsbBulkDevObserver> {
public:
    IMyQewtUsbBulkDevObserver() : CountedObserver(xh::client::kIID_IUsbBulkDevObserver) {}
    HRESULT XH_COMCALL Notify(uint32_t) override { return 0; }
};

// Busy while an asynchronous send is outstanding; a completion (code 4) clears it and frees
// the message copy that the send passed as context. Called on the library's threads.
class IMyQewtUsbBulkPortObserver : public CountedObserver<xh::client::IUsbBulkPortObserver> {
public:
    IMyQewtUsbBulkPortObserver() : CountedObserver(xh::client::kIID_IUsbBulkPortObserver) {}
    HRESULT XH_COMCALL Notify(xh::client::IUsbBulkPort* port, uint32_t code, void* data, void* context) override;

    std::atomic<uint8_t> busy{0};
};

// One device model: its last record, device, port and queue.
class ZUsbDevInfo {
public:
    ZUsbDevInfo();
    // Drops the queue; releases port, port observer, device observer and device.
    ~ZUsbDevInfo();
    ZUsbDevInfo(const ZUsbDevInfo&) = delete;
    ZUsbDevInfo& operator=(const ZUsbDevInfo&) = delete;

    // Opens port 0 and registers the port observer for every event (mask 7).
    bool openPort();
    // Releases port observer and port (closePorts' step for this entry).
    void closePort();
    // Sends a copy of the message up to its first 0xF7 (within `size` and 65,536 bytes) when
    // the port is free and nothing waits; otherwise queues it behind the others and lets the
    // oldest queued one go when the port has become free. True when sent or queued. Host
    // threads.
    bool sendSysex(const uint8_t* message, uint32_t size);
    // Sends the first queued message when the port is not busy. The idle call.
    void sendNextQueued();

    bool isPlyxDevice() const { return record.IsPlyxDevice != 0; }
    uint16_t productId() const { return record.ProductId; }
    bool portBusy() const { return portObserver && portObserver->busy.load() != 0; }
    int32 queued() const { return queue.total(); }

    FLock lock{"ZUsbPlyx_DevInfo_Lock"};
    xh::client::UsbBulkDeviceRecord record{};
    xh::client::IUsbBulkDev* device = nullptr;
    xh::client::IUsbBulkPort* port = nullptr;
    IMyQewtUsbBulkDevObserver* deviceObserver = nullptr;
    IMyQewtUsbBulkPortObserver* portObserver = nullptr;
    TArray<uint8_t*> queue{0, 10};

private:
    // Hands a copy of `length` bytes to the port; the copy is the port's from then on.
    bool sendCopy(uint8_t* copy, uint32_t length);
    // sendNextQueued with the entry lock held.
    void sendNextQueuedHeld();
};

class ZUsbPlyxDeviceLib {
public:
    // Creates the bulk library's class and refreshes; without the class the library has no
    // entries and every send fails.
    ZUsbPlyxDeviceLib();
    ~ZUsbPlyxDeviceLib();
    ZUsbPlyxDeviceLib(const ZUsbPlyxDeviceLib&) = delete;
    ZUsbPlyxDeviceLib& operator=(const ZUsbPlyxDeviceLib&) = delete;

    // Updates the records of known models and adds an entry (device opened) for each new one.
    void refresh();
    // The first entry whose device the low-latency driver serves, or null.
    ZUsbDevInfo* findDevice();
    // Closes every entry's port; devices and entries stay.
    void closePorts();

    int32 entryCount() const { return entries.total(); }
    ZUsbDevInfo* entry(int32 index) { return entries.at(index); }
    bool hasBulk() const { return bulk != nullptr; }

private:
    xh::client::IUsbBulk* bulk = nullptr;
    IMyQewtUsbBulkObserver* observer = nullptr;
    TArray<ZUsbDevInfo*> entries{0, 10};
    bool comInitialized = false;
};

// Module-wide: the library's life lock and the library itself (null when absent). Every
// user holds the lock while it uses the library.
FLock& libraryLock();
ZUsbPlyxDeviceLib* deviceLib();

// One direct-monitoring object's share of the library. The library lives while any share
// of it is held (or until destroyDeviceLib); a share of a library destroyed meanwhile is
// worth nothing.
struct DeviceLibShare {
    uint64_t library = 0;  // which library it belongs to; 0: none
};
// Refreshes the library, or makes it when absent, and takes a share of it; the library
// (null, and no share taken, when it cannot be made).
ZUsbPlyxDeviceLib* acquireDeviceLib(DeviceLibShare& share);
// Gives the share back; the last one closes the ports and destroys the library.
void releaseDeviceLib(DeviceLibShare& share);
// Destroys the library, if any, whoever holds shares, and forgets it (terminate).
void destroyDeviceLib();
// Shares held in the current library.
int32 deviceLibShares();

}  // namespace Kestrafin::Qewt
