// The bulk-transfer library's objects: the root (device list, observation and wake-up
// threads), its device records and opened devices. Ports are in port.h.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "bulklib/usbbulk.h"
#include "driver/control/zkusb.h"
#include "threads.h"
#include "xhplat/devio.h"

namespace xh::bulk {

class CUsbBulkDev;

inline constexpr uint32_t kAbsentNumber = 16;
// Characters a record's text field holds (and a terminator).
inline constexpr size_t kRecordTextChars = 255;
// Where the driver settings live; "PlyxDevice" names the low-latency driver's device.
inline constexpr char16_t kDriverSettingsKey[] = u"Software\\Teskar\\Teskar Kestrafin USB Driver";
inline constexpr char16_t kPlyxDeviceValue[] = u"PlyxDevice";

// Observers keyed by pointer with their event masks; each holds one reference.
template <class Observer>
using ObserverMap = std::map<Observer*, uint32_t>;

// Calls `notify` on every observer whose mask has one of `bits`, in pointer order, holding the
// lock. Each is held for its call, so an observer may remove itself from inside it.
template <class Observer, class Lock, class F>
void NotifyObservers(Lock& lock, const ObserverMap<Observer>& map, uint32_t bits, F&& notify) {
    std::lock_guard<Lock> g(lock);
    std::vector<Observer*> chosen;
    for (const auto& [observer, mask] : map)
        if (mask & bits) chosen.push_back(observer);
    for (Observer* o : chosen) o->AddRef();
    for (Observer* o : chosen) notify(o);
    for (Observer* o : chosen) o->Release();
}

// The library's record of one device, shared by the list and every device and port object
// opened on it.
class CUsbBulkDeviceInfo {
public:
    ~CUsbBulkDeviceInfo() { CloseHandle(); }

    // The control handle, or null while the device is absent. Read with no lock: a handle
    // closed meanwhile fails its request.
    xhplat::DeviceHandle Handle() const { return handle_.load(); }
    bool Present() const { return present_.load(); }
    // Which opening of the control handle is the current one (0: none yet). A port client id
    // belongs to the driver's stack behind one opening; requests about it go only there.
    uint64_t Generation() const { return generation_.load(); }
    // A request on the control handle while it is still the one of that generation; once it
    // has been closed or opened again, fails with ERROR_INVALID_HANDLE and sends nothing.
    xhplat::IoResult Request(uint64_t generation, uint32_t code, const void* in, uint32_t inSize, void* out,
                             uint32_t outSize);
    void CloseHandle();
    // Opens the control handle when none is open; the system's notices about the device then
    // close it (its removal asked for, or the device gone), so that the removal can go on.
    void OpenHandle();
    // The current device information, copied under the refresh lock.
    zkusb::ZKUSB_DEVICE_INFO Info();
    void FillRecord(UsbBulkDeviceRecord& record);

    const std::u16string path;
    explicit CUsbBulkDeviceInfo(std::u16string interfacePath) : path(std::move(interfacePath)) {}

    // Guarded by the refresh lock (and written only under the device-list lock).
    CCriticalSection refreshLock;
    zkusb::ZKUSB_DEVICE_INFO info{};
    zkusb::ZKUSB_DEVICE_INFO previousInfo{};
    bool previouslyPresent = false;
    bool seen = false;
    bool changed = false;
    bool plyx = false;
    bool previousPlyx = false;
    uint32_t number = kAbsentNumber;

    // Device objects open on it.
    CCriticalSection devicesLock;
    std::vector<CUsbBulkDev*> devices;

    std::atomic<xhplat::DeviceHandle> handle_{nullptr};
    std::atomic<uint64_t> generation_{0};
    // Held shared by a request of one generation, exclusively while the handle changes, so
    // that no request of an old generation reaches a new handle.
    std::shared_mutex handleLock_;
    std::atomic<bool> present_{false};
};
using DeviceInfoRef = std::shared_ptr<CUsbBulkDeviceInfo>;

class CUsbBulk;

class CDeviceObservationThread final : public CThread {
public:
    explicit CDeviceObservationThread(CUsbBulk& owner) : owner_(owner) {}
    ~CDeviceObservationThread() override { Stop(); }
    HRESULT Stop() override { return CThread::Stop(); }
    xhplat::Handle timer = nullptr;

private:
    void Run() override;
    CUsbBulk& owner_;
};

class CWakeupThread final : public CThread {
public:
    explicit CWakeupThread(CUsbBulk& owner) : owner_(owner) {}
    ~CWakeupThread() override { Stop(); }
    HRESULT Stop() override { return CThread::Stop(); }
    xhplat::Handle timer = nullptr;

private:
    void Run() override;
    CUsbBulk& owner_;
};

// A held handle on a device's topology filter; the system's notices about the device close it.
struct TopologyHandle {
    std::atomic<xhplat::DeviceHandle> handle{nullptr};
    void Close() {
        if (xhplat::DeviceHandle h = handle.exchange(nullptr)) xhplat::DeviceClose(h);
    }
};

class CUsbBulk final : public IUsbBulk {
public:
    CUsbBulk();
    virtual ~CUsbBulk();

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override;
    // After an observation step: when an observer dropped the last reference from its call,
    // destroys the library on the observation thread and returns true.
    bool EndAfterStep();
    HRESULT XH_COMCALL GetDeviceList(UsbBulkDeviceList* list) override;
    HRESULT XH_COMCALL OpenDevice(uint32_t number, IUsbBulkDev** device) override;
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkObserver* observer) override;

    // One observation step (the observation thread's, and tests').
    void ObserveDevices();
    // One pass of the wake-up thread.
    void WakeDevices();
    // Observation steps and wake-up passes run so far.
    uint32_t ObservationSteps() const { return observationSteps_.load(); }
    uint32_t WakeupPasses() const { return wakeupPasses_.load(); }

private:
    HRESULT StartObservation();
    void RefreshDevices(bool initial);
    void CloseTopologyHandles();

    std::atomic<ULONG> refs_{1};
    CCriticalSection listLock_;
    std::vector<DeviceInfoRef> devices_;
    CCriticalSection observerLock_;
    ObserverMap<IUsbBulkObserver> observers_;
    CDeviceObservationThread observation_{*this};
    CCriticalSection topologyLock_;
    std::vector<std::unique_ptr<TopologyHandle>> topology_;
    CWakeupThread wakeup_{*this};
    bool started_ = false;  // under listLock_
    std::atomic<bool> closing_{false};
    std::atomic<bool> released_{false};  // the last reference went on the observation thread
    std::atomic<uint32_t> observationSteps_{0};
    std::atomic<uint32_t> wakeupPasses_{0};
};

class CUsbBulkDev final : public IUsbBulkDev {
public:
    CUsbBulkDev(DeviceInfoRef device, uint32_t portCount);
    virtual ~CUsbBulkDev();

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override;
    HRESULT XH_COMCALL GetPortCount(uint32_t* count) override;
    HRESULT XH_COMCALL OpenPort(uint32_t index, IUsbBulkPort** port) override;
    HRESULT XH_COMCALL ResetDevice(uint32_t flags) override;
    HRESULT XH_COMCALL GetDeviceInfo(UsbBulkDeviceRecord* record) override;
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkDevObserver* observer) override;

    // Code 1 to the observers with mask bit 1; the record's device lock is held.
    void NotifyParametersChanged();
    // A reference taken through the record's list: false for an object already on its way out.
    bool TryAddRef() {
        ULONG n = refs_.load();
        while (n != 0)
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }
    void Invalidate() { valid_ = false; }

private:
    std::atomic<ULONG> refs_{1};
    std::atomic<bool> valid_{true};
    DeviceInfoRef device_;
    const uint32_t portCount_;
    CCriticalSection observerLock_;
    ObserverMap<IUsbBulkDevObserver> observers_;
};

// Text into a record field: at most 255 characters, zero-terminated, its length beside it.
void CopyRecordText(std::u16string_view text, char16_t (&field)[256], uint16_t& length);

}  // namespace xh::bulk
