// The fake bulk-transfer library: a scripted device list, device and port objects, observers
// told on each library object's own notification thread, and ports whose asynchronous sends
// complete at once, later (E_PENDING) or are refused, as the script says. Every accepted block
// is kept for tests to read. With the simulated device on, the accepted bytes also reach the
// simulated XH-LN4's parameter dialect, whose replies come back on the sending port.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "server_support.h"
#include "xhfakes/fakes.h"
#include "xhsim/param_dialect.h"

namespace xh::fakes {
namespace {

using namespace client;

constexpr CLSID kClsidUsbBulk = xhplat::ToGuid(ids::kClsidUsbBulk);

// A thread that runs posted tasks in order. Stopping is cooperative; a worker stopped from its
// own thread (its owner's last reference went inside a task) ends after that task.
class Worker {
public:
    // The count goes up before the thread starts and comes down after Run returns, so the module
    // still counts as busy while a detached thread finishes. The lambda holds its own reference to
    // the state, so Run can go on using the mutex and queue after the Worker itself is destroyed.
    Worker() : state_(std::make_shared<State>()) {
        ++gModuleObjects;
        thread_ = std::thread([s = state_] { Run(*s); --gModuleObjects; });
    }
    ~Worker() { Stop(); }

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(state_->mutex);
            state_->tasks.push_back(std::move(task));
        }
        // Notified after the lock is dropped, so the woken thread does not run straight into a
        // held mutex.
        state_->wake.notify_one();
    }
    // Returns once every task posted before has run (at once on the worker itself).
    void Flush() {
        // Waiting here on the worker's own thread would deadlock: the task that ends the wait
        // could not run until the current one returned.
        if (std::this_thread::get_id() == thread_.get_id()) return;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        // The task refers to locals of this call, so Flush must not return before it has run. The
        // caller must also keep the worker from being stopped meanwhile, because a stop discards
        // queued tasks and the wait would not end.
        Post([&] {
            std::lock_guard lock(m);
            done = true;
            // Notified with the lock held: the waiter cannot leave Flush and destroy cv and m
            // until this task has finished with both.
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    }
    void Stop() {
        // A second call finds nothing to join, so the destructor may follow an explicit Stop.
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
        }
        state_->wake.notify_one();
        // A thread cannot join itself. Detached, it returns to Run after the current task, sees
        // the stop flag in the shared state and ends.
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach();
        else
            thread_.join();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stop = false;
    };
    static void Run(State& s) {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(s.mutex);
                s.wake.wait(lock, [&] { return s.stop || !s.tasks.empty(); });
                // Stop wins over waiting tasks, which are dropped unrun. Tasks that hold a port or
                // device reference keep the library alive through it, so the library's destructor
                // is not reached while one of those is still queued.
                if (s.stop) return;
                task = std::move(s.tasks.front());
                s.tasks.pop_front();
            }
            // Run outside the lock, so a task may post further tasks to this worker.
            task();
        }
    }
    std::shared_ptr<State> state_;
    std::thread thread_;
};

class FakeUsbBulk;
class FakeUsbBulkDev;
class FakeUsbBulkPort;

struct SentBlock {
    std::vector<uint8_t> bytes;
    uint32_t mode;
};

// The simulated device's meter clock; stopping only flags it, the thread ends by itself.
struct MeterClock {
    std::mutex mutex;
    std::condition_variable wake;
    // Set with both the world and this mutex locked, so holding either one is enough to read it.
    bool stop = false;
};
struct World;
// Starts or stops the meter clock as the device's meters and the pace say. World locked.
void UpdateMeterClock(World& w);

// The script every library object shares.
struct World {
    std::recursive_mutex mutex;
    std::vector<UsbBulkDeviceRecord> devices;
    uint32_t behaviour = kFakeSendAtOnce;
    uint32_t portCount = 1;
    bool portOutput = true;
    std::map<uint32_t, uint32_t> faults;  // device number -> FakeDeviceFault
    std::vector<SentBlock> sent;
    // Not counted: each library adds itself when constructed and removes itself under the world
    // lock as its destructor starts, so an entry's worker still exists while the lock is held.
    std::vector<FakeUsbBulk*> libraries;
    // The simulated device and the frame it is receiving (frames may span sends).
    std::unique_ptr<sim::ParamDialect> device;
    std::vector<uint8_t> frame;
    bool inFrame = false;
    std::vector<uint8_t> received;  // every byte the device took, as sent
    std::shared_ptr<MeterClock> meterClock;  // running while the device's meters are on
    uint32_t meterPace = 100;                // percent of the real meter interval; 0 manual

    // Feeds accepted bytes to the simulated device; returns its replies. World locked.
    std::vector<uint8_t> ToDevice(const uint8_t* bytes, uint32_t length) {
        std::vector<uint8_t> reply;
        if (!device) return reply;
        received.insert(received.end(), bytes, bytes + length);
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t b = bytes[i];
            // A start byte inside an unfinished frame drops what was gathered and begins again.
            if (b == 0xF0) {
                frame.clear();
                inFrame = true;
            }
            if (!inFrame) continue;
            frame.push_back(b);
            if (b == 0xF7) {
                device->onFrame(frame, reply);
                frame.clear();
                // Checked after the end byte, so a frame one byte over the limit still passes if
                // that byte is 0xF7. Otherwise the frame is dropped and the bytes after it are
                // ignored until the next 0xF0.
                inFrame = false;
            } else if (frame.size() > sim::MidiEngine::kMaxSysexBytes) {
                frame.clear();
                inFrame = false;
            }
        }
        // A frame just handled may have turned the meters on or off, so the clock is brought into
        // line before the world is unlocked.
        UpdateMeterClock(*this);
        return reply;
    }
};
World& TheWorld() {
    static World* world = new World;  // outlives every library object
    return *world;
}

// Observer map keyed by pointer; one reference per registered observer.
template <class T>
class Observers {
public:
    ~Observers() { Clear(); }
    // Mask 0 unregisters, and succeeds for an unknown observer too. Registering the same pointer
    // again replaces its mask without a second reference. The maxMask passed in is 1 or 7, all low
    // bits set, so the comparison refuses any bit outside the supported ones.
    HRESULT Set(uint32_t mask, T* observer, uint32_t maxMask) {
        if (!observer || mask > maxMask) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        auto it = map_.find(observer);
        if (mask == 0) {
            if (it != map_.end()) {
                map_.erase(it);
                observer->Release();
            }
        } else if (it == map_.end()) {
            observer->AddRef();
            map_[observer] = mask;
        } else {
            it->second = mask;
        }
        return S_OK;
    }
    // Observers with `bit` in their mask, each with a reference the caller releases.
    std::vector<T*> Take(uint32_t bit) {
        std::lock_guard lock(mutex_);
        std::vector<T*> out;
        for (auto& [o, mask] : map_)
            if (mask & bit) {
                o->AddRef();
                out.push_back(o);
            }
        return out;
    }
    void Clear() {
        // Swapped out first so the releases happen without the lock, since a last Release can run
        // the observer's destructor.
        std::map<T*, uint32_t> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(map_);
        }
        for (auto& [o, mask] : old) o->Release();
    }

private:
    std::mutex mutex_;
    std::map<T*, uint32_t> map_;
};

class FakeUsbBulk final : public IUsbBulk, public RefCounted {
public:
    FakeUsbBulk() {
        std::lock_guard lock(TheWorld().mutex);
        TheWorld().libraries.push_back(this);
    }
    ~FakeUsbBulk() override {
        {
            // This lock must be gone before the worker is joined below: a running task may call an
            // observer that asks the library for something needing the world, and the join would
            // then wait for ever.
            std::lock_guard lock(TheWorld().mutex);
            std::erase(TheWorld().libraries, this);
        }
        // The thread stops before the observers it calls go.
        worker_.Stop();
        observers_.Clear();
    }

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != kIID_IUsbBulk) return E_NOINTERFACE;
        *object = static_cast<IUsbBulk*>(this);
        AddRef();
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefImpl(); }
    ULONG XH_COMCALL Release() override { return ReleaseImpl(); }

    HRESULT XH_COMCALL GetDeviceList(UsbBulkDeviceList* list) override {
        if (!list) return E_INVALIDARG;
        // Cleared before anything can fail, so a caller that ignores the result sees an empty
        // list. An empty script is reported as E_FAIL, not as success with no records.
        list->Count = 0;
        list->Records = nullptr;
        std::lock_guard lock(TheWorld().mutex);
        const auto& devices = TheWorld().devices;
        if (devices.empty()) return E_FAIL;
        // The block passes to the caller, who must free it. The world stays locked from sizing to
        // copying, so the count and the contents belong to the same list.
        auto* records = static_cast<UsbBulkDeviceRecord*>(
            xhplat::TaskMemAlloc(devices.size() * sizeof(UsbBulkDeviceRecord)));
        if (!records) return E_OUTOFMEMORY;
        std::memcpy(records, devices.data(), devices.size() * sizeof(UsbBulkDeviceRecord));
        list->Count = uint32_t(devices.size());
        list->Records = records;
        return S_OK;
    }
    HRESULT XH_COMCALL OpenDevice(uint32_t number, IUsbBulkDev** device) override;
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkObserver* observer) override {
        return observers_.Set(mask, observer, 1);
    }

    // Called with the world locked.
    void PostListChanged() {
        // Captures this without a reference. That holds because the destructor stops the worker
        // before the observers and the object go, and a notice still queued then is simply
        // dropped.
        worker_.Post([this] {
            for (IUsbBulkObserver* o : observers_.Take(1)) {
                o->Notify(1);
                o->Release();
            }
        });
    }
    Worker& worker() { return worker_; }
    std::mutex devicesMutex;
    // A device counts its library but not the reverse, which would be a cycle keeping both alive.
    // Guarded by devicesMutex.
    std::vector<FakeUsbBulkDev*> devices;  // open device objects, not counted

private:
    Observers<IUsbBulkObserver> observers_;
    Worker worker_;
};

class FakeUsbBulkPort final : public IUsbBulkPort, public RefCounted {
public:
    FakeUsbBulkPort(FakeUsbBulkDev* device, uint32_t index, bool output);
    ~FakeUsbBulkPort() override;

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != kIID_IUsbBulkPort) return E_NOINTERFACE;
        *object = static_cast<IUsbBulkPort*>(this);
        AddRef();
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefImpl(); }
    ULONG XH_COMCALL Release() override { return ReleaseImpl(); }

    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkPortObserver* observer) override {
        // Three event bits are accepted here, against one for the library and device observers.
        return observers_.Set(mask, observer, 7);
    }
    HRESULT XH_COMCALL Send(uint32_t mode, uint32_t length, const void* data, void* context) override;
    HRESULT XH_COMCALL Reserved(uint32_t) override { return S_OK; }

    // Calls observers on the current thread: the library's worker for received data and late
    // completions, but the sender's own thread when Send completes at once.
    void Tell(uint32_t bit, void* data, void* context) {
        for (IUsbBulkPortObserver* o : observers_.Take(bit)) {
            o->Notify(this, bit, data, context);
            o->Release();
        }
    }
    uint32_t index() const { return index_; }
    FakeUsbBulk& library();
    // Bytes from the device on this port, delivered on the library's thread.
    void Reply(std::vector<uint8_t> bytes) {
        // Fails for a port whose last reference has gone but which is still listed, its destructor
        // waiting for portsMutex. The reference taken here also holds the device and the library,
        // and so the worker, until the task has run.
        if (!TryAddRef()) return;
        auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        library().worker().Post([this, data] {
            // The pointer is good just for the length of the callback; an observer that wants the
            // bytes later must copy them.
            UsbBulkPortData received{uint32_t(data->size()), data->data()};
            Tell(kPortEventReceived, &received, nullptr);
            Release();
        });
    }

private:
    FakeUsbBulkDev* device_;  // counted
    uint32_t index_;
    bool output_;
    Observers<IUsbBulkPortObserver> observers_;
};

class FakeUsbBulkDev final : public IUsbBulkDev, public RefCounted {
public:
    // Record, port count, output flag and port fault are copied at opening, so later changes to
    // the script affect devices opened afterwards, not this one.
    FakeUsbBulkDev(FakeUsbBulk* library, uint32_t number, const UsbBulkDeviceRecord& record,
                   uint32_t ports, bool output, bool portsFail)
        : library_(library), number_(number), record_(record), ports_(ports), output_(output),
          portsFail_(portsFail) {
        library_->AddRef();
        std::lock_guard lock(library_->devicesMutex);
        library_->devices.push_back(this);
    }
    ~FakeUsbBulkDev() override {
        {
            // Unlisted before anything is torn down, so nobody walking the list picks up a device
            // already being taken apart.
            std::lock_guard lock(library_->devicesMutex);
            std::erase(library_->devices, this);
        }
        observers_.Clear();
        // Released last and outside the lock, because this may destroy the library together with
        // devicesMutex.
        library_->Release();
    }

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != kIID_IUsbBulkDev) return E_NOINTERFACE;
        *object = static_cast<IUsbBulkDev*>(this);
        AddRef();
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefImpl(); }
    ULONG XH_COMCALL Release() override { return ReleaseImpl(); }

    HRESULT XH_COMCALL GetPortCount(uint32_t* count) override {
        if (!count) return E_INVALIDARG;
        if (!Present()) return E_FAIL;
        *count = ports_;
        return S_OK;
    }
    HRESULT XH_COMCALL OpenPort(uint32_t index, IUsbBulkPort** port) override {
        // A device missing from the script gives E_FAIL even when the arguments are bad too.
        if (!Present()) return E_FAIL;
        if (!port || index >= ports_) return E_INVALIDARG;
        if (portsFail_) return E_FAIL;
        *port = new FakeUsbBulkPort(this, index, output_);
        return S_OK;
    }
    HRESULT XH_COMCALL ResetDevice(uint32_t flags) override { return flags ? E_INVALIDARG : S_OK; }
    HRESULT XH_COMCALL GetDeviceInfo(UsbBulkDeviceRecord* record) override {
        // Answered from the copy made at opening, so it still works after the device has left the
        // script.
        if (!record) return E_INVALIDARG;
        *record = record_;
        return S_OK;
    }
    HRESULT XH_COMCALL SetObserver(uint32_t mask, IUsbBulkDevObserver* observer) override {
        return observers_.Set(mask, observer, 1);
    }

    // Present while the script lists a device with the same interface path.
    bool Present() const {
        std::lock_guard lock(TheWorld().mutex);
        for (const auto& r : TheWorld().devices)
            if (std::memcmp(r.InterfacePath, record_.InterfacePath, sizeof r.InterfacePath) == 0)
                return true;
        return false;
    }
    // The position at opening; it does not follow later changes of the list.
    uint32_t number() const { return number_; }
    void Tell() {
        for (IUsbBulkDevObserver* o : observers_.Take(1)) {
            o->Notify(1);
            o->Release();
        }
    }
    FakeUsbBulk& library() { return *library_; }
    std::mutex portsMutex;
    std::vector<FakeUsbBulkPort*> ports;  // open ports, not counted

private:
    FakeUsbBulk* library_;
    uint32_t number_;
    UsbBulkDeviceRecord record_;
    uint32_t ports_;
    bool output_;
    bool portsFail_;
    Observers<IUsbBulkDevObserver> observers_;
};

HRESULT FakeUsbBulk::OpenDevice(uint32_t number, IUsbBulkDev** device) {
    if (!device) return E_INVALIDARG;
    std::lock_guard lock(TheWorld().mutex);
    World& w = TheWorld();
    // The number is an index into the current list, so the fault map is consulted just for devices
    // that exist.
    if (number >= w.devices.size()) return E_FAIL;
    const auto fault = w.faults.find(number);
    const uint32_t how = fault == w.faults.end() ? kFakeDeviceOpens : fault->second;
    if (how == kFakeDeviceOpenFails) return E_FAIL;
    *device = new FakeUsbBulkDev(this, number, w.devices[number], w.portCount, w.portOutput,
                                 how == kFakeDevicePortsFail);
    return S_OK;
}

FakeUsbBulkPort::FakeUsbBulkPort(FakeUsbBulkDev* device, uint32_t index, bool output)
    : device_(device), index_(index), output_(output) {
    // The port keeps its device, and through it the library and the worker, alive for as long as
    // it exists.
    device_->AddRef();
    std::lock_guard lock(device_->portsMutex);
    device_->ports.push_back(this);
}

FakeUsbBulkPort::~FakeUsbBulkPort() {
    {
        std::lock_guard lock(device_->portsMutex);
        std::erase(device_->ports, this);
    }
    observers_.Clear();
    // Last and outside the lock, since it may destroy the device that owns portsMutex, and after
    // it the library.
    device_->Release();
}

FakeUsbBulk& FakeUsbBulkPort::library() { return device_->library(); }

// Accepts a block, records it and feeds the simulated device under one lock, then reports
// completion without it. Synchronous modes get S_OK and no completion event. Asynchronous sends
// either tell the observers before returning S_OK, or return E_PENDING and tell them from the
// worker.
HRESULT FakeUsbBulkPort::Send(uint32_t mode, uint32_t length, const void* data, void* context) {
    if (length == 0 || !data || mode < 1 || mode > 3) return E_INVALIDARG;
    if (length > kUsbBulkMaxSend || !device_->Present()) return E_FAIL;
    if (!output_) return E_NOTIMPL;
    uint32_t behaviour;
    std::vector<uint8_t> reply;
    {
        std::lock_guard lock(TheWorld().mutex);
        // Copied under the lock so that one send follows one behaviour, even if the script changes
        // before it ends.
        behaviour = TheWorld().behaviour;
        // A refused block leaves no trace: it is neither kept in sent nor shown to the simulated
        // device.
        if (behaviour == kFakeSendRefuse) return E_FAIL;
        const auto* bytes = static_cast<const uint8_t*>(data);
        TheWorld().sent.push_back({{bytes, bytes + length}, mode});
        reply = TheWorld().ToDevice(bytes, length);
    }
    // Queued before any late completion, so with E_PENDING the reply reaches observers first. When
    // sends complete at once, the completion comes on the caller's thread and its order against
    // the reply is not fixed.
    if (!reply.empty()) Reply(std::move(reply));
    if (mode != kUsbBulkSendAsynchronous) return S_OK;
    if (behaviour == kFakeSendAtOnce) {
        Tell(kPortEventSendDone, reinterpret_cast<void*>(uintptr_t(1)), context);
        return S_OK;
    }
    // The caller may drop its port right after E_PENDING; this reference keeps the port until the
    // completion has been told.
    AddRef();
    library().worker().Post([this, context] {
        Tell(kPortEventSendDone, reinterpret_cast<void*>(uintptr_t(1)), context);
        Release();
    });
    return E_PENDING;
}

// Device bytes to every open port, on each library's thread.
HRESULT ToEveryOpenPort(const std::vector<uint8_t>& bytes) {
    // The world lock keeps the libraries in place during the walk. Replies are queued here, not
    // delivered, so no observer runs under these locks.
    std::lock_guard lock(TheWorld().mutex);
    for (FakeUsbBulk* library : TheWorld().libraries) {
        std::lock_guard devices(library->devicesMutex);
        for (FakeUsbBulkDev* device : library->devices) {
            std::lock_guard ports(device->portsMutex);
            for (FakeUsbBulkPort* port : device->ports) port->Reply(bytes);
        }
    }
    return S_OK;
}

// One meter interval of the device: its frame goes out while its meters are on. World locked.
void MeterInterval(World& w) {
    if (!w.device) return;
    const std::vector<uint8_t> frame = w.device->meterTick();
    if (!frame.empty()) ToEveryOpenPort(frame);
}

void UpdateMeterClock(World& w) {
    const bool run = w.device && w.device->metersOn() && w.meterPace > 0;
    // Nothing to do when the clock already matches. A running clock is therefore not given a new
    // pace here; SetSimulatedMeterPace has to stop it first.
    if (run == bool(w.meterClock)) return;
    if (!run) {
        {
            std::lock_guard lock(w.meterClock->mutex);
            w.meterClock->stop = true;
        }
        w.meterClock->wake.notify_one();
        // Drops the world's share alone; the thread keeps its own until it has seen the flag.
        w.meterClock.reset();
        return;
    }
    auto clock = std::make_shared<MeterClock>();
    // Milliseconds times 10 times percent gives microseconds: at 100 each millisecond becomes
    // 1000, the real interval, and at 50 it becomes 500, twice as fast. The product is 64-bit so
    // large percentages do not wrap.
    const auto interval = std::chrono::microseconds(
        std::max<uint64_t>(1, uint64_t(sim::SignalPath::kMeterIntervalMs) * 10 * w.meterPace));
    ++gModuleObjects;
    std::thread([clock, interval] {
        for (;;) {
            {
                std::unique_lock lock(clock->mutex);
                // True means stopped, false means a full interval has passed. The clock's mutex is
                // released before the world is locked, because UpdateMeterClock takes the two in
                // the opposite order.
                if (clock->wake.wait_for(lock, interval, [&] { return clock->stop; })) break;
            }
            std::lock_guard world(TheWorld().mutex);
            if (clock->stop) break;  // stopped while this interval waited for the world
            MeterInterval(TheWorld());
        }
        --gModuleObjects;
    }).detach();
    w.meterClock = std::move(clock);
}

// Holds no state of its own: all hubs in the process act on the same World.
class Hub final : public IFakeUsbBulkHub, public RefCounted {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != kIID_IFakeUsbBulkHub) return E_NOINTERFACE;
        *object = static_cast<IFakeUsbBulkHub*>(this);
        AddRef();
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return AddRefImpl(); }
    ULONG XH_COMCALL Release() override { return ReleaseImpl(); }

    HRESULT XH_COMCALL SetDevices(const UsbBulkDeviceRecord* records, uint32_t count) override {
        if (count && !records) return E_POINTER;
        std::lock_guard lock(TheWorld().mutex);
        // A count of 0 empties the list. Open devices that are no longer listed stay alive, but
        // their sends and port openings begin to fail through Present.
        TheWorld().devices.assign(records, records + count);
        for (FakeUsbBulk* library : TheWorld().libraries) library->PostListChanged();
        return S_OK;
    }
    HRESULT XH_COMCALL NotifyDeviceChanged(uint32_t number) override {
        std::lock_guard lock(TheWorld().mutex);
        for (FakeUsbBulk* library : TheWorld().libraries) {
            std::lock_guard devices(library->devicesMutex);
            for (FakeUsbBulkDev* device : library->devices) {
                // Matches the number the device was opened under. The reference keeps it until the
                // worker has told its observers.
                if (device->number() != number || !device->TryAddRef()) continue;
                library->worker().Post([device] {
                    device->Tell();
                    device->Release();
                });
            }
        }
        return S_OK;
    }
    void XH_COMCALL SetSendBehaviour(uint32_t behaviour) override {
        std::lock_guard lock(TheWorld().mutex);
        TheWorld().behaviour = behaviour;
    }
    void XH_COMCALL SetPortLayout(uint32_t count, bool output) override {
        std::lock_guard lock(TheWorld().mutex);
        TheWorld().portCount = count;
        TheWorld().portOutput = output;
    }
    // Delivers bytes straight to the ports with this index on all open devices, without involving
    // the simulated device. One copy of the bytes is shared by all the tasks, and a length of 0
    // still produces an event.
    HRESULT XH_COMCALL InjectReceive(uint32_t index, const uint8_t* bytes, uint32_t length) override {
        if (length && !bytes) return E_POINTER;
        auto data = std::make_shared<std::vector<uint8_t>>(bytes, bytes + length);
        std::lock_guard lock(TheWorld().mutex);
        for (FakeUsbBulk* library : TheWorld().libraries) {
            std::lock_guard devices(library->devicesMutex);
            for (FakeUsbBulkDev* device : library->devices) {
                std::lock_guard ports(device->portsMutex);
                for (FakeUsbBulkPort* port : device->ports) {
                    if (port->index() != index || !port->TryAddRef()) continue;
                    library->worker().Post([port, data] {
                        UsbBulkPortData received{uint32_t(data->size()), data->data()};
                        port->Tell(kPortEventReceived, &received, nullptr);
                        port->Release();
                    });
                }
            }
        }
        return S_OK;
    }
    void XH_COMCALL SetSimulatedDevice(bool on) override {
        std::lock_guard lock(TheWorld().mutex);
        World& w = TheWorld();
        // Turning it on again starts a fresh device. The half-received frame and the received
        // bytes belonged to the old one and go with it; the sent blocks stay.
        w.device = on ? std::make_unique<sim::ParamDialect>() : nullptr;
        w.frame.clear();
        w.inFrame = false;
        w.received.clear();
        UpdateMeterClock(w);
    }
    HRESULT XH_COMCALL SimulateChange(uint16_t element, uint16_t channel, int32_t value) override {
        std::vector<uint8_t> frame;
        {
            std::lock_guard lock(TheWorld().mutex);
            if (!TheWorld().device) return E_FAIL;
            frame = TheWorld().device->change(element, channel, value);
        }
        // An empty frame means the device did not take the change, so nothing is sent to the
        // ports.
        if (frame.empty()) return E_INVALIDARG;
        return ToEveryPort(frame);
    }
    HRESULT XH_COMCALL SimulateMeters(const uint32_t* values, uint32_t count) override {
        if (count && !values) return E_POINTER;
        std::vector<uint8_t> frame;
        {
            std::lock_guard lock(TheWorld().mutex);
            if (!TheWorld().device) return E_FAIL;
            frame = TheWorld().device->meters({values, values + count});
        }
        if (frame.empty()) return S_FALSE;
        return ToEveryPort(frame);
    }
    void XH_COMCALL SetSimulatedVersions(const char* first, const char* second,
                                        const char* third) override {
        std::lock_guard lock(TheWorld().mutex);
        if (!TheWorld().device) return;
        // A null text falls back to the default, not to the version set before: null, 3.00, null
        // gives 1.04, 3.00 and 0.9.
        std::array<std::string, 3> texts{"1.04", "2.10", "0.9"};  // the defaults
        const char* given[3] = {first, second, third};
        for (int i = 0; i < 3; ++i)
            if (given[i]) texts[i] = given[i];
        TheWorld().device->setVersions(texts);
    }
    HRESULT XH_COMCALL SimulatedValue(uint16_t element, uint16_t channel, int32_t* value) override {
        if (!value) return E_POINTER;
        std::lock_guard lock(TheWorld().mutex);
        if (!TheWorld().device) return E_FAIL;
        const auto v = TheWorld().device->value(element, channel);
        if (!v) return E_INVALIDARG;
        *value = *v;
        return S_OK;
    }
    uint32_t XH_COMCALL SimulatedLogCount() override {
        std::lock_guard lock(TheWorld().mutex);
        return TheWorld().device ? uint32_t(TheWorld().device->log().size()) : 0;
    }
    HRESULT XH_COMCALL SimulatedLogLine(uint32_t index, char* buffer, uint32_t size) override {
        if (!buffer || size == 0) return E_POINTER;
        std::lock_guard lock(TheWorld().mutex);
        if (!TheWorld().device || index >= TheWorld().device->log().size()) return E_INVALIDARG;
        const std::string& line = TheWorld().device->log()[index];
        // Cut to fit and always terminated: a buffer of 4 gets hel from hello.
        const size_t n = std::min<size_t>(line.size(), size - 1);
        std::memcpy(buffer, line.data(), n);
        buffer[n] = 0;
        return S_OK;
    }
    HRESULT XH_COMCALL SimulatedReceived(uint8_t* buffer, uint32_t size, uint32_t* length) override {
        if (!length) return E_POINTER;
        std::lock_guard lock(TheWorld().mutex);
        // The length is the full count even when fewer bytes fit: with 5 received and room for 3,
        // three are copied and the length is 5. A null buffer just asks for the length.
        const std::vector<uint8_t>& bytes = TheWorld().received;
        *length = uint32_t(bytes.size());
        if (buffer && size && !bytes.empty())
            std::memcpy(buffer, bytes.data(), std::min<size_t>(size, bytes.size()));
        return S_OK;
    }
    void XH_COMCALL SetDeviceFault(uint32_t number, uint32_t fault) override {
        std::lock_guard lock(TheWorld().mutex);
        // Read by OpenDevice, so devices already open are not affected. The number need not be
        // listed yet, and the entry outlives SetDevices until Reset.
        TheWorld().faults[number] = fault;
    }
    static HRESULT ToEveryPort(const std::vector<uint8_t>& bytes) { return ToEveryOpenPort(bytes); }
    HRESULT XH_COMCALL SetSimulatedSignal(uint32_t source, double peak) override {
        std::lock_guard lock(TheWorld().mutex);
        if (!TheWorld().device) return E_FAIL;
        // Written as a negated comparison so that NaN is refused along with negative peaks;
        // isfinite then refuses infinity.
        if (source >= sim::SignalPath::kInputs || !(peak >= 0.0) || !std::isfinite(peak)) return E_INVALIDARG;
        TheWorld().device->signal().setInput(source, peak);
        return S_OK;
    }
    void XH_COMCALL SetSimulatedMeterPace(uint32_t percent) override {
        std::lock_guard lock(TheWorld().mutex);
        World& w = TheWorld();
        if (w.meterClock && percent != w.meterPace) {
            w.meterPace = 0;  // the running clock stops; a new one takes the new pace
            UpdateMeterClock(w);
        }
        w.meterPace = percent;
        // Starts a clock at the new pace if the meters are on. A pace of 0 leaves none running,
        // and AdvanceSimulatedMeters then moves the meters by hand.
        UpdateMeterClock(w);
    }
    HRESULT XH_COMCALL AdvanceSimulatedMeters(uint32_t intervals) override {
        std::lock_guard lock(TheWorld().mutex);
        if (!TheWorld().device) return E_FAIL;
        // Done under one lock, so a running clock cannot slip its own interval in between. The
        // frames are only queued on return; a test calls Flush to have them delivered.
        for (uint32_t i = 0; i < intervals; ++i) MeterInterval(TheWorld());
        return S_OK;
    }
    void XH_COMCALL Flush() override {
        // Libraries cannot go while their worker is flushed: hold a reference each.
        std::vector<FakeUsbBulk*> libraries;
        {
            std::lock_guard lock(TheWorld().mutex);
            for (FakeUsbBulk* l : TheWorld().libraries)
                if (l->TryAddRef()) libraries.push_back(l);
        }
        for (FakeUsbBulk* l : libraries) {
            // Done without the world lock, since the tasks being waited for may need it. Tasks
            // that those tasks post in turn are not waited for.
            l->worker().Flush();
            l->Release();
        }
    }
    uint32_t XH_COMCALL SentCount() override {
        std::lock_guard lock(TheWorld().mutex);
        return uint32_t(TheWorld().sent.size());
    }
    HRESULT XH_COMCALL GetSent(uint32_t index, uint8_t* buffer, uint32_t size, uint32_t* length,
                               uint32_t* mode) override {
        std::lock_guard lock(TheWorld().mutex);
        if (index >= TheWorld().sent.size()) return E_INVALIDARG;
        const SentBlock& b = TheWorld().sent[index];
        // Copies no more than the buffer holds while the length reports the whole block. Each of
        // the three outputs may be null.
        if (buffer) std::memcpy(buffer, b.bytes.data(), std::min<size_t>(size, b.bytes.size()));
        if (length) *length = uint32_t(b.bytes.size());
        if (mode) *mode = b.mode;
        return S_OK;
    }
    uint32_t XH_COMCALL LibraryCount() override {
        std::lock_guard lock(TheWorld().mutex);
        return uint32_t(TheWorld().libraries.size());
    }
    void XH_COMCALL Reset() override {
        std::lock_guard lock(TheWorld().mutex);
        World& w = TheWorld();
        // Restores the script without closing objects or telling observers that the list changed.
        w.devices.clear();
        w.behaviour = kFakeSendAtOnce;
        w.portCount = 1;
        w.portOutput = true;
        w.faults.clear();
        w.sent.clear();
        w.device.reset();
        w.frame.clear();
        w.inFrame = false;
        w.received.clear();
        w.meterPace = 100;
        // Comes after the device is gone, so a running meter clock is stopped here.
        UpdateMeterClock(w);
    }
};

StaticFactory gLibraryFactory(&Create<FakeUsbBulk>);
// Hub and library are served from the same module, which is how they come to share the one World.
StaticFactory gHubFactory(&Create<Hub>);

// The module's classes, in registration order.
const ServedClass kClasses[] = {
    {kClsidUsbBulk, &gLibraryFactory, u"USB Bulk Transfer Library"},
    {kCLSID_FakeUsbBulkHub, &gHubFactory, u"Fake bulk-transfer library hub"},
};

}  // namespace
}  // namespace xh::fakes

XH_FAKE_SERVER_ENTRIES(xh::fakes::kClasses)
