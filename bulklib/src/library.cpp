// The root object: device list, observation and wake-up.
#include "library.h"

#include <algorithm>
#include <cstring>

#include "xhplat/registry.h"

namespace xh::bulk {

namespace {

// Keeps a list of control-interface devices that a timed thread re-reads, and tells observers when
// a device comes, goes or changes its parameters. The first GetDeviceList or OpenDevice starts
// this thread and a second one, which keeps the devices' topology filters awake. Device records
// are shared: an opened device holds one and can outlive the root object, which then marks it
// invalid. Locks nest in the order list, refresh, then handle or device list; observers are called
// with some of them held. Numbers passed to OpenDevice come from the last GetDeviceList.
const GUID kControlClass = xhplat::ToGuid(ids::kDeviceInterfaceControl);
// The system's topology category of Kernel Streaming filters.
constexpr GUID kTopologyCategory = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
// CTL_CODE(FILE_DEVICE_KS, 0, METHOD_NEITHER, FILE_ANY_ACCESS)
constexpr uint32_t kIoctlKsProperty = 0x2F0003;
constexpr uint32_t kKsPropertyTypeGet = 1;
// 24 bytes of KSPROPERTY (16 for the set GUID, 4 for the id, 4 for the flags) and 8 bytes that
// stay zero.
constexpr uint32_t kKeepAliveInBytes = 32;
// Room for the driver's answer, which WakeDevices does not read: sending the request is the
// purpose.
constexpr uint32_t kKeepAliveOutBytes = 72;

// Folds ASCII letters only ('A' is 65, 65 + 32 = 97 is 'a'); other characters must match exactly.
// Lengths are compared first, so the loop can index both texts.
bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Stops at the capacity, so a driver text that fills its array without a terminator is not read
// past its end.
size_t textLength(const char16_t* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n]) ++n;
    return n;
}

// What a device observer hears about: these fields and the low-latency device.
bool parametersChanged(const zkusb::ZKUSB_DEVICE_INFO& a, const zkusb::ZKUSB_DEVICE_INFO& b) {
    // Only these fields count: a new device name or serial number alone notifies nobody. The
    // low-latency role is not in the driver's record, so ObserveDevices compares it separately.
    return a.SampleRate != b.SampleRate || a.PlyxBufferPeriod != b.PlyxBufferPeriod ||
           a.InChannels != b.InChannels || a.InFrameBytes != b.InFrameBytes || a.InLatency != b.InLatency ||
           a.OutChannels != b.OutChannels || a.OutFrameBytes != b.OutFrameBytes || a.OutLatency != b.OutLatency;
}

// Adds, changes or removes one registration. The map holds exactly one reference per observer:
// registering again only replaces the mask, and mask 0 removes the entry and drops that reference.
// Removing an unknown observer succeeds without effect. With maxMask 1, masks 0 and 1 are accepted
// and 2 is refused.
template <class Observer>
HRESULT setObserver(CCriticalSection& lock, ObserverMap<Observer>& map, uint32_t mask, Observer* observer,
                    uint32_t maxMask) {
    if (!observer || mask > maxMask) return E_INVALIDARG;
    Guard g(lock);
    auto it = map.find(observer);
    if (mask == 0) {
        if (it != map.end()) {
            map.erase(it);
            observer->Release();
        }
        return S_OK;
    }
    if (it != map.end()) {
        it->second = mask;
    } else {
        observer->AddRef();
        map.emplace(observer, mask);
    }
    return S_OK;
}

template <class Observer>
void releaseObservers(CCriticalSection& lock, ObserverMap<Observer>& map) {
    // The entries are moved out under the lock and released after it, because a final Release runs
    // client code, which must not find this lock held.
    ObserverMap<Observer> gone;
    {
        Guard g(lock);
        gone.swap(map);
    }
    for (auto& [o, mask] : gone) o->Release();
}

}  // namespace

// Cuts the text to kRecordTextChars, which must stay below 256 so that the terminator fits. The
// length leaves the terminator out: "abc" gives length 3 and a zero in field[3].
void CopyRecordText(std::u16string_view text, char16_t (&field)[256], uint16_t& length) {
    const size_t n = std::min(text.size(), kRecordTextChars);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
    length = static_cast<uint16_t>(n);
}

// --- device record -------------------------------------------------------------------------

void CUsbBulkDeviceInfo::CloseHandle() {
    xhplat::DeviceHandle h = nullptr;
    {
        // Exclusive, so it waits for every Request that is still using the handle. The exchange
        // lets exactly one of several concurrent callers get the handle and close it.
        std::unique_lock lock(handleLock_);
        h = handle_.exchange(nullptr);
    }
    // Outside the lock: the close waits for a notice call in progress, which may be closing too.
    if (h) xhplat::DeviceClose(h);
}

// Sends a request only on the handle the caller knew. The shared lock lets requests run side by
// side while keeping CloseHandle out until they return. If the device went and was reopened, a
// caller still holding generation 1 meets generation 2 and gets ERROR_INVALID_HANDLE instead of
// reaching the new handle.
xhplat::IoResult CUsbBulkDeviceInfo::Request(uint64_t generation, uint32_t code, const void* in, uint32_t inSize,
                                             void* out, uint32_t outSize) {
    std::shared_lock lock(handleLock_);
    xhplat::DeviceHandle h = handle_.load();
    if (!h || generation == 0 || generation_.load() != generation) return {false, 0, ERROR_INVALID_HANDLE};
    return xhplat::DeviceIoctl(h, code, in, inSize, out, outSize);
}

namespace {
// On the system's notice thread. The handle is closed at once: an open handle holds the
// removal, and with it the device's return. The next observation step finds the device absent
// and reports it; nothing here touches the record after the handle has left it.
void deviceNotice(void* context, xhplat::DeviceNotice) { static_cast<CUsbBulkDeviceInfo*>(context)->CloseHandle(); }
void topologyNotice(void* context, xhplat::DeviceNotice) { static_cast<TopologyHandle*>(context)->Close(); }
}  // namespace

void CUsbBulkDeviceInfo::OpenHandle() {
    if (Handle()) return;
    xhplat::DeviceHandle h = xhplat::DeviceOpen(path);
    if (!h) return;
    {
        // Handle and generation change together under the exclusive lock, so Request cannot pair
        // the new handle with the old generation.
        std::unique_lock lock(handleLock_);
        handle_ = h;
        ++generation_;
    }
    // Watched only once the handle is stored: a notice arriving at once must find it in the record
    // to close it.
    xhplat::DeviceWatch(h, deviceNotice, this);
}

zkusb::ZKUSB_DEVICE_INFO CUsbBulkDeviceInfo::Info() {
    Guard g(refreshLock);
    return info;
}

void CUsbBulkDeviceInfo::FillRecord(UsbBulkDeviceRecord& r) {
    Guard g(refreshLock);
    // Clears the unused tail of each text too, so no stale bytes of the caller's memory remain in
    // the record.
    std::memset(&r, 0, sizeof r);
    r.IsPlyxDevice = plyx ? 1 : 0;
    r.SampleRate = info.SampleRate;
    r.InChannels = info.InChannels;
    r.OutChannels = info.OutChannels;
    r.VendorId = info.VendorId;
    r.ProductId = info.ProductId;
    r.DeviceRelease = info.DeviceRelease;
    CopyRecordText({info.DeviceName, textLength(info.DeviceName, std::size(info.DeviceName))}, r.DeviceName,
                   r.DeviceNameLength);
    CopyRecordText({info.SerialNumber, textLength(info.SerialNumber, std::size(info.SerialNumber))},
                   r.SerialNumber, r.SerialNumberLength);
    CopyRecordText(path, r.InterfacePath, r.InterfacePathLength);
}

// --- threads --------------------------------------------------------------------------------

void CDeviceObservationThread::Run() {
    Started();
    while (!IsStopping()) {
        // The wait is bounded so that a stop request is noticed even if the timer does not fire; a
        // timeout just goes round the loop.
        if (xhplat::WaitOne(timer, Interval(kTimerWaitMs)) != xhplat::kWaitObject0) continue;
        if (IsStopping()) break;
        owner_.ObserveDevices();
        if (owner_.EndAfterStep()) return;  // this thread object went with it
    }
}

void CWakeupThread::Run() {
    Started();
    while (!IsStopping()) {
        if (xhplat::WaitOne(timer, Interval(kTimerWaitMs)) != xhplat::kWaitObject0) continue;
        if (IsStopping()) break;
        // No end check as in the observation thread: this pass calls no observers, so the library
        // cannot be released from inside it.
        owner_.WakeDevices();
    }
}

// --- the root object -------------------------------------------------------------------------

CUsbBulk::CUsbBulk() { ++gLiveLibraries; }

CUsbBulk::~CUsbBulk() {
    // The threads call the observers: they stop before the observers go.
    closing_ = true;
    // Stopped before the list lock is taken, since a step in progress needs that lock to finish.
    observation_.Stop();
    {
        Guard g(listLock_);
        for (auto& d : devices_) {
            Guard r(d->refreshLock);
            d->CloseHandle();
            d->present_ = false;
            Guard devs(d->devicesLock);
            // Opened devices may outlive the library. They keep their shared record, but their
            // methods fail from here on.
            for (CUsbBulkDev* dev : d->devices) dev->Invalidate();
        }
    }
    // Must precede closing the topology handles, or a running pass could open them again.
    wakeup_.Stop();
    CloseTopologyHandles();
    releaseObservers(observerLock_, observers_);
    if (observation_.timer) xhplat::HandleClose(observation_.timer);
    if (wakeup_.timer) xhplat::HandleClose(wakeup_.timer);
    --gLiveLibraries;
}

HRESULT CUsbBulk::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIID_IUsbBulk) {
        *object = static_cast<IUsbBulk*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUsbBulk::Release() {
    // Kept in a local because the object may be gone by the return.
    const ULONG left = --refs_;
    if (left == 0) {
        // From an observer's call on the observation thread, which cannot wait for itself:
        // the step ends first, then that thread destroys the library.
        if (observation_.IsCurrent())
            released_ = true;
        else
            delete this;
    }
    return left;
}

// Called by the observation thread after ObserveDevices has returned and let go of the list lock,
// which the destructor takes again. True means the caller must not touch any member any more.
bool CUsbBulk::EndAfterStep() {
    if (!released_) return false;
    delete this;
    return true;
}

HRESULT CUsbBulk::StartObservation() {
    // The device-list lock is held.
    if (started_) return S_OK;
    // Takes the baseline before the thread runs, so the first step compares against real data. A
    // failure further down leaves started_ false, and the next call tries again with the timers
    // already created.
    RefreshDevices(true);
    if (!observation_.timer) observation_.timer = xhplat::TimerCreate(false);
    if (!observation_.timer ||
        !xhplat::TimerSet(observation_.timer, Interval(kObservationPeriodMs), Interval(kObservationPeriodMs)))
        return E_FAIL;
    if (observation_.Start() != S_OK) return E_FAIL;
    if (!wakeup_.timer) wakeup_.timer = xhplat::TimerCreate(false);
    if (!wakeup_.timer || !xhplat::TimerSet(wakeup_.timer, Interval(kWakeupFirstDueMs), Interval(kWakeupPeriodMs)))
        return E_FAIL;
    if (wakeup_.Start() != S_OK) return E_FAIL;
    started_ = true;
    return S_OK;
}

// Brings every record up to date with the system; the caller holds the list lock. Records are
// never removed: an unplugged device stays listed as absent, and the same record serves it when
// its path returns.
void CUsbBulk::RefreshDevices(bool initial) {
    // All refresh locks are held until the end, so Info and FillRecord see a record entirely
    // before or entirely after the pass. Device notices take only the handle lock and are not held
    // up.
    std::vector<std::unique_lock<CCriticalSection>> held;
    for (auto& d : devices_) {
        held.emplace_back(d->refreshLock);
        d->previouslyPresent = d->Present();
        d->seen = false;
        d->previousInfo = d->info;
        d->previousPlyx = d->plyx;
        d->plyx = false;
    }

    std::optional<std::u16string> plyxDevice;
    {
        xhplat::RegKey key;
        if (xhplat::RegKey::Open(xhplat::RegRoot::CurrentUser, kDriverSettingsKey, key) == ERROR_SUCCESS)
            plyxDevice = key.ReadString(kPlyxDeviceValue);
    }

    CUsbBulkDeviceInfo* first = nullptr;
    for (const std::u16string& path : xhplat::EnumerateDeviceInterfaces(kControlClass)) {
        auto it = std::find_if(devices_.begin(), devices_.end(), [&](const DeviceInfoRef& d) { return d->path == path; });
        CUsbBulkDeviceInfo* d = nullptr;
        if (it != devices_.end()) {
            d = it->get();
        } else {
            devices_.push_back(std::make_shared<CUsbBulkDeviceInfo>(path));
            d = devices_.back().get();
            held.emplace_back(d->refreshLock);
        }
        if (!first) first = d;
        d->OpenHandle();
        // Present means that the handle opened and the driver answered. If the query fails, the
        // last known info is kept.
        bool present = false;
        if (xhplat::DeviceHandle h = d->Handle()) {
            zkusb::ZKUSB_DEVICE_INFO info{};
            const xhplat::IoResult r =
                xhplat::DeviceIoctl(h, zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info);
            if (r.ok) {
                d->info = info;
                present = true;
            }
        }
        d->present_ = present;
        d->seen = true;
        // On the baseline pass, devices already plugged in must not count as arrivals.
        if (initial) d->previouslyPresent = present;
    }

    bool matched = false;
    for (auto& d : devices_) {
        if (!d->seen) {
            d->CloseHandle();
            d->present_ = false;
        }
        // Closing on the change to absent covers a device that is still enumerated but no longer
        // answers; the next pass then opens a fresh handle.
        if (d->Present() != d->previouslyPresent) {
            d->changed = true;
            if (!d->Present()) d->CloseHandle();
        }
        if (plyxDevice && equalsNoCase(d->path, *plyxDevice)) {
            d->plyx = true;
            matched = true;
        }
    }
    // Without a matching setting, the first enumerated device takes the role. With A and B
    // enumerated, a setting naming B selects B; no setting selects A.
    if (!matched && first) first->plyx = true;
}

void CUsbBulk::ObserveDevices() {
    bool listChanged = false;
    {
        Guard g(listLock_);
        if (closing_) return;
        RefreshDevices(false);
        for (auto& d : devices_) {
            bool paramsChanged = false;
            {
                Guard r(d->refreshLock);
                // An arrival or removal is reported as a list change only, even if parameters
                // differ too. However many devices changed, the list observers get one call per
                // step.
                if (d->changed) {
                    d->changed = false;
                    listChanged = true;
                    continue;
                }
                // Worked out under the refresh lock, which is released before observers are
                // called, so that they can query the device.
                paramsChanged = d->plyx != d->previousPlyx || parametersChanged(d->info, d->previousInfo);
            }
            if (!paramsChanged) continue;
            // An observer may release its device object from the call: notify a held copy.
            Guard devs(d->devicesLock);
            // Releasing the last reference makes the destructor erase the object from d->devices,
            // which would break a loop over that list. TryAddRef passes over objects whose count
            // has already reached zero.
            std::vector<CUsbBulkDev*> held;
            for (CUsbBulkDev* dev : d->devices)
                if (dev->TryAddRef()) held.push_back(dev);
            for (CUsbBulkDev* dev : held) dev->NotifyParametersChanged();
            for (CUsbBulkDev* dev : held) dev->Release();
        }
        if (listChanged) NotifyObservers(observerLock_, observers_, 1, [](IUsbBulkObserver* o) { o->Notify(1); });
    }
    ++observationSteps_;
}

void CUsbBulk::CloseTopologyHandles() {
    Guard g(topologyLock_);
    for (auto& t : topology_) t->Close();
    topology_.clear();
}

void CUsbBulk::WakeDevices() {
    Guard g(topologyLock_);
    // With no handles, answered stays false, so the first pass opens them. Later passes do nothing
    // while every filter that answers is in its working state; one sleeping filter reopens and
    // wakes them all.
    bool answered = false, allWorking = true;
    for (auto& t : topology_) {
        bool working = false;
        if (!xhplat::DeviceGetPowerState(t->handle.load(), &working)) continue;
        answered = true;
        allWorking = allWorking && working;
    }
    if (!answered || !allWorking) {
        // Closed before being destroyed, because the watch holds a raw pointer to each
        // TopologyHandle.
        for (auto& t : topology_) t->Close();
        topology_.clear();
        for (const std::u16string& path : xhplat::EnumerateDeviceInterfaces(kControlClass)) {
            const std::u16string instance = xhplat::DeviceInterfaceInstance(path);
            if (instance.empty()) continue;
            const auto filters = xhplat::EnumerateDeviceInterfaces(kTopologyCategory, instance);
            if (filters.empty()) continue;
            if (xhplat::DeviceHandle h = xhplat::DeviceOpen(filters.front())) {
                // Allocated separately so that its address, given to the watch, stays the same
                // when the vector grows.
                auto t = std::make_unique<TopologyHandle>();
                t->handle = h;
                xhplat::DeviceWatch(h, topologyNotice, t.get());
                topology_.push_back(std::move(t));
            }
        }
        // The property: KSPROPERTY {set, id 0, GET} at the start of its 32 bytes.
        alignas(8) uint8_t in[kKeepAliveInBytes] = {};
        const GUID set = xhplat::ToGuid(ids::kPropsetKeepAlive);
        const uint32_t id = 0, flags = kKsPropertyTypeGet;
        std::memcpy(in, &set, sizeof set);
        std::memcpy(in + 16, &id, 4);
        std::memcpy(in + 20, &flags, 4);
        alignas(8) uint8_t out[kKeepAliveOutBytes];
        for (auto& t : topology_)
            if (xhplat::DeviceHandle h = t->handle.load())
                xhplat::DeviceIoctl(h, kIoctlKsProperty, in, sizeof in, out, sizeof out);
    }
    ++wakeupPasses_;
}

HRESULT CUsbBulk::GetDeviceList(UsbBulkDeviceList* list) {
    if (!list) return E_POINTER;
    Guard g(listLock_);
    const HRESULT started = StartObservation();
    if (started != S_OK) return started;
    // Numbers run without gaps over the present devices: of three with the second absent, the
    // first gets 0 and the third gets 1. They hold until the next GetDeviceList, even if devices
    // come or go meanwhile.
    uint32_t count = 0;
    for (auto& d : devices_) {
        Guard r(d->refreshLock);
        d->number = d->Present() ? count++ : kAbsentNumber;
    }
    if (count == 0) return E_FAIL;
    auto* records = static_cast<UsbBulkDeviceRecord*>(xhplat::TaskMemAlloc(count * sizeof(UsbBulkDeviceRecord)));
    if (!records) {
        list->Count = 0;
        list->Records = nullptr;
        return E_OUTOFMEMORY;
    }
    std::memset(records, 0, count * sizeof(UsbBulkDeviceRecord));
    for (auto& d : devices_)
        if (d->number != kAbsentNumber) d->FillRecord(records[d->number]);
    list->Count = count;
    list->Records = records;
    return S_OK;
}

HRESULT CUsbBulk::OpenDevice(uint32_t number, IUsbBulkDev** device) {
    if (!device) return E_POINTER;
    Guard g(listLock_);
    const HRESULT started = StartObservation();
    if (started != S_OK) return started;
    for (auto& d : devices_) {
        if (!d->Present() || d->number != number || number == kAbsentNumber) continue;
        const zkusb::ZKUSB_DEVICE_INFO info = d->Info();
        // One port index covers both directions, so the larger count applies: 2 in and 3 out give
        // 3 ports.
        auto* dev = new (std::nothrow) CUsbBulkDev(d, std::max(info.BulkInPorts, info.BulkOutPorts));
        if (!dev) return E_OUTOFMEMORY;
        {
            // Still under the list lock, so neither an observation step nor the library's
            // destructor can miss the new object.
            Guard devs(d->devicesLock);
            d->devices.push_back(dev);
        }
        *device = dev;
        return S_OK;
    }
    return E_FAIL;
}

// Registering does not start observation; that happens at the first GetDeviceList or OpenDevice.
HRESULT CUsbBulk::SetObserver(uint32_t mask, IUsbBulkObserver* observer) {
    return setObserver(observerLock_, observers_, mask, observer, 1);
}

// --- opened devices --------------------------------------------------------------------------

CUsbBulkDev::CUsbBulkDev(DeviceInfoRef device, uint32_t portCount)
    : device_(std::move(device)), portCount_(portCount) {}

CUsbBulkDev::~CUsbBulkDev() {
    {
        // ObserveDevices holds this lock while it walks the list, so an object cannot disappear
        // under it.
        Guard g(device_->devicesLock);
        auto& list = device_->devices;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    releaseObservers(observerLock_, observers_);
}

HRESULT CUsbBulkDev::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIID_IUsbBulkDev) {
        *object = static_cast<IUsbBulkDev*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUsbBulkDev::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CUsbBulkDev::GetPortCount(uint32_t* count) {
    if (!count) return E_INVALIDARG;
    // Fails for an absent device, unlike GetDeviceInfo, which then still returns the last known
    // record.
    if (!valid_ || !device_->Present()) return E_FAIL;
    *count = portCount_;
    return S_OK;
}

HRESULT CUsbBulkDev::ResetDevice(uint32_t flags) {
    if (!valid_) return E_FAIL;
    if (flags != 0) return E_INVALIDARG;
    xhplat::DeviceIoctl(device_->Handle(), zkusb::IOCTL_ZKUSB_RESET, nullptr, 0, nullptr, 0);
    return S_OK;
}

HRESULT CUsbBulkDev::GetDeviceInfo(UsbBulkDeviceRecord* record) {
    if (!record) return E_INVALIDARG;
    if (!valid_) return E_FAIL;
    device_->FillRecord(*record);
    return S_OK;
}

HRESULT CUsbBulkDev::SetObserver(uint32_t mask, IUsbBulkDevObserver* observer) {
    return setObserver(observerLock_, observers_, mask, observer, 1);
}

void CUsbBulkDev::NotifyParametersChanged() {
    if (!valid_) return;
    NotifyObservers(observerLock_, observers_, 1, [](IUsbBulkDevObserver* o) { o->Notify(1); });
}

}  // namespace xh::bulk
