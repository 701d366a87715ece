// The device memory object on the real stack: the bulk-transfer library, the driver and the
// simulated device with its parameter dialect, the kernel machine in real time. Both
// classes are registered in this process, and the client creates them by class id.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The kernel layer's names first: on Windows the platform headers bring macros of some.
#include "driver/adapter/adapter.h"
#include "xhkernel/bridge.h"
#include "xhkernel/machine.h"
#include "xhsim/kernel_adapter.h"
#include "xhsim/param_dialect.h"

#include "library.h"
#include "object_test_support.h"
#include "quorvel/chunks.h"
#include "quorvel/quorvel_object.h"
#include "quorvel/service/timing.h"
#include "threads.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/thread.h"

using namespace xh::quorvel;
using namespace xh::quorvel::test;
using xh::client::IModelService;
using xh::client::IXHQuorvel;

namespace {

namespace km = xh::km;
namespace driver = xh::driver;

template <class Make>
class Factory final : public IClassFactory {
public:
    explicit Factory(Make make) : make_(make) {}
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        return S_OK;
    }
    ULONG XH_COMCALL AddRef() override { return 2; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        return make_(outer, iid, object);
    }
    HRESULT XH_COMCALL LockServer(BOOL) override { return S_OK; }

private:
    Make make_;
};

HRESULT MakeQuorvel(IUnknown* outer, REFIID iid, void** object) {
    return Quorvel::Create(outer, iid, object, kFastTiming);
}
HRESULT MakeBulk(IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* l = new xh::bulk::CUsbBulk;
    const HRESULT hr = l->QueryInterface(iid, object);
    l->Release();
    return hr;
}

km::MachineOptions RealTime() {
    km::MachineOptions o;
    o.clock = km::ClockMode::RealTime;
    return o;
}

struct Stack : ::testing::Test {
    template <class F>
    decltype(auto) OnKernel(F&& f) {
        machine.attachCurrentThread();
        struct Detach {
            km::Machine& m;
            ~Detach() { m.detachCurrentThread(); }
        } detach{machine};
        return f();
    }
    Stack() {
        xh::bulk::SetIntervalDivisor(10);
        EXPECT_EQ(machine.io().loadDriver(u"zkusb", driver::DriverEntry, &driverObject), km::STATUS_SUCCESS);
        bridge.emplace(machine);
        bridge->installDeviceIoProvider();
        machine.detachCurrentThread();
        OnKernel([&] {
            sim = std::make_unique<xh::sim::KernelSimulation>(machine);
            sim->device.addSysexDialect(&dialect);
            EXPECT_EQ(sim->usb.plug(driverObject), km::STATUS_SUCCESS);
        });
        cookies[0] = xhplat::RegisterClassObject(xh::client::kCLSID_Quorvel, &quorvelFactory);
        cookies[1] = xhplat::RegisterClassObject(xhplat::ToGuid(xh::ids::kClsidUsbBulk), &bulkFactory);
    }
    ~Stack() override {
        xhplat::RevokeClassObject(cookies[0]);
        xhplat::RevokeClassObject(cookies[1]);
        machine.attachCurrentThread();
        bridge->uninstallDeviceIoProvider();
        if (sim->usb.plugged()) sim->usb.unplug(false);
        sim.reset();
        bridge.reset();
        const auto leaks = machine.shutdown();
        for (const auto& l : leaks) ADD_FAILURE() << "pool leak " << l.tagText << " " << l.blocks;
    }
    // Starts COM and a client object and connects it to the device.
    void ConnectClient(IXHQuorvel*& q) {
        ASSERT_TRUE(SUCCEEDED(xhplat::ComInitialize()));
        ASSERT_EQ(xhplat::CreateInstance(xh::client::kCLSID_Quorvel, nullptr, xh::client::kIID_IXHQuorvel,
                                         reinterpret_cast<void**>(&q)),
                  S_OK);
        ASSERT_EQ(q->Initialize(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return q->Connect() == S_OK; }));
    }
    // Disconnects the client, lets it go as its last reference, and ends COM.
    void CloseClient(IXHQuorvel* q) {
    EXPECT_EQ(q->Disconnect(), S_OK);
    EXPECT_EQ(q->Release(), 0u);
    xhplat::ComUninitialize();
    }
    bool DeviceHolds(uint16_t element, uint16_t channel, int32_t value) {
        return WaitFor([&] { return OnKernel([&] { return dialect.value(element, channel) == value; }); });
    }

    xhplat_testing::ScratchRegistry scratch{"xhquorvel-stack"};  // made first, removed last
    km::Machine machine{RealTime()};
    km::DRIVER_OBJECT* driverObject = nullptr;
    std::optional<km::UserModeBridge> bridge;
    xh::sim::ParamDialect dialect;
    std::unique_ptr<xh::sim::KernelSimulation> sim;
    Factory<decltype(&MakeQuorvel)> quorvelFactory{&MakeQuorvel};
    Factory<decltype(&MakeBulk)> bulkFactory{&MakeBulk};
    uint32_t cookies[2] = {};
};

TEST_F(Stack, ClientWritesHearsChangesLoadsMemoryAndGetsMetersAndVersions) {
    IXHQuorvel* q = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectClient(q));

    ASSERT_EQ(q->SetValue(FxCompThreshOfst, 2, 150, 0, 0, true), S_OK);
    EXPECT_TRUE(DeviceHolds(FxCompThreshOfst, 2, 150));

    ValueLog log;
    q->AdviseValueObserver(FxCompRatio, 1, &log);
    OnKernel([&] { sim->device.sendControlCable(dialect.change(FxCompRatio, 1, 120)); });
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
    EXPECT_EQ(log.At(0).text, u"\u221E");

    IModelService* service = nullptr;
    ASSERT_EQ(q->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&service)), S_OK);
    ASSERT_EQ(q->SetValue(FxCompRatio, 1, 3, 0, 0, false), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdRequestAll, nullptr, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 3; }));
    int32_t v = 0;
    EXPECT_EQ(q->GetValue(FxCompRatio, 1, &v, 0), S_OK);
    EXPECT_EQ(v, 120);

    MeterCount meters;
    VersionLog versions;
    service->AddMeterObserver(&meters);
    service->AddStatusObserver(&versions);
    ASSERT_EQ(service->SendControlSwitchOn(), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
    EXPECT_TRUE(WaitFor([&] { return meters.frames > 0 && versions.count > 0; }));
    EXPECT_EQ(versions.first, u"1.04");
    service->RemoveMeterObserver(&meters);
    service->RemoveStatusObserver(&versions);
    service->Release();

    q->UnadviseValueObserver(FxCompRatio, 1, &log);
    CloseClient(q);
}

// The longest scene dump the protocol carries: the scene chunk, zeros behind it up to a
// 14-bit byte count (16,383: 01 01, the kind and 2,047 packed groups), 16,392 bytes in all.
std::vector<uint8_t> MaximalSceneDump(uint16_t element, uint16_t channel, int32_t value) {
    MemoryModel model;
    EXPECT_EQ(model.Write(element, channel, value, 0, kClientWrite), WriteStatus::Ok);
    std::vector<uint8_t> data = WriteMemoryChunk(SceneList(), model.image(), kCurrentSceneChunk);
    EXPECT_LE(data.size(), 2047u * 7);
    data.resize(2047 * 7, 0);
    std::vector<uint8_t> frame = xh::sim::ParamDialect::dumpFrame(kBulkCurrentScene, data);
    EXPECT_EQ(frame.size(), kMaxReceivedFrame);
    return frame;
}

// The processors this process may run on (a container or affinity mask can allow fewer than
// the machine has).
unsigned AllowedProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

// Five maximal dumps back to back (about 27,000 USB-MIDI packets, each dump larger than a
// client's receive ring of 4,095) while every core is busy, then a change: the service reads
// fast enough that each dump arrives whole, and the change after them arrives too.
TEST_F(Stack, FiveMaximalDumpsUnderLoadArriveWholeAndAChangeAfterThem) {
    IXHQuorvel* q = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectClient(q));
    ValueLog dumped, changed;
    q->AdviseValueObserver(FxCompThreshOfst, 2, &dumped);
    q->AdviseValueObserver(FxCompRatio, 1, &changed);

    std::vector<uint8_t> burst;
    for (int32_t v = 11; v <= 15; ++v) {
        const std::vector<uint8_t> dump = MaximalSceneDump(FxCompThreshOfst, 2, v);
        burst.insert(burst.end(), dump.begin(), dump.end());
    }
    // Background work on every core the process may use, below the library's receive thread
    // (above normal) as an application's own work would be: at the idle level, one thread per
    // core. Off Windows priorities are not strict: even idle work can hold a core for a few
    // milliseconds against a ready thread, and more load threads than cores keep the reader
    // off longer than the receive ring lasts. The burst starts once every load thread has
    // lowered itself; until then a new thread competes at normal priority.
    std::atomic<bool> busy{true};
    std::atomic<unsigned> lowered{0};
    const unsigned threads = std::max(2u, AllowedProcessors());
    std::vector<std::thread> load;
    for (unsigned i = 0; i < threads; ++i)
        load.emplace_back([&] {
            xhplat::SetCurrentThreadPriority(xhplat::ThreadPriority::Idle);
            ++lowered;
            while (busy.load(std::memory_order_relaxed)) {
            }
        });
    while (lowered.load() < threads) std::this_thread::yield();
    OnKernel([&] {
        sim->device.sendControlCable(burst);
        sim->device.sendControlCable(dialect.change(FxCompRatio, 1, 120));
    });
    const bool arrived = WaitFor([&] { return changed.Count() == 1; });
    busy = false;
    for (std::thread& t : load) t.join();
    EXPECT_TRUE(arrived);
    // No early return: the fixture can only stop the kernel once the client has gone.
    EXPECT_TRUE(WaitFor([&] { return dumped.Count() == 5; })) << dumped.Count() << " of 5 dumps arrived";
    for (size_t i = 0; i < std::min<size_t>(dumped.Count(), 5); ++i) EXPECT_EQ(dumped.At(i).value, int32_t(11 + i));

    q->UnadviseValueObserver(FxCompThreshOfst, 2, &dumped);
    q->UnadviseValueObserver(FxCompRatio, 1, &changed);
    CloseClient(q);
}

// --- removal and return of the device ------------------------------------------------------

// Threads of this process.
size_t ThreadCount() {
#if defined(__linux__)
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
#else
    return 0;
#endif
}

// The device as a client follows it: presence reports, and versions as the mark that every
// answer sent before them has arrived.
class DeviceWatch final : public xh::client::IStatusObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code, void*, uint32_t value) override {
        if (code == xh::client::kStatusVersions) ++versions;
        if (code == xh::client::kStatusPresence) (value ? arrivals : removals)++;
        return S_OK;
    }
    std::atomic<int> versions{0}, arrivals{0}, removals{0};
};

// Removal and return as a user and the mixer meet them: the client hears the device go,
// connects again once it is back and writes reach it.
TEST_F(Stack, PulledOrRemovedDeviceIsFoundAgainOnItsReturn) {
    IXHQuorvel* q = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectClient(q));
    IModelService* service = nullptr;
    ASSERT_EQ(q->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&service)), S_OK);
    DeviceWatch watch;
    service->AddStatusObserver(&watch);
    int32_t value = 100;
    for (const bool surprise : {true, false, true}) {
        SCOPED_TRACE(surprise ? "pulled" : "removed");
        // The wake-up thread holds the device's topology filter open by now, as it does.
        ASSERT_EQ(q->SetValue(FxCompThreshOfst, 2, ++value, 0, 0, true), S_OK);
        ASSERT_TRUE(DeviceHolds(FxCompThreshOfst, 2, value));
        const int removals = watch.removals;
        OnKernel([&] { surprise ? sim->usb.surpriseRemove() : sim->usb.unplug(false); });
        EXPECT_TRUE(WaitFor([&] { return watch.removals > removals; }));
        EXPECT_EQ(service->IsDevicePresent(), S_FALSE);
        // Every handle on it closes, so its removal ends and its stack goes.
        EXPECT_TRUE(WaitFor([&] { return !OnKernel([&] { return sim->usb.plugged(); }); }))
            << OnKernel([&] { return sim->usb.plugged() ? machine.io().openFiles(sim->usb.physicalDevice()) : 0; });
        EXPECT_EQ(bridge->openHandles(), 0u);
        const int arrivals = watch.arrivals;
        EXPECT_TRUE(km::NT_SUCCESS(OnKernel([&] { return sim->usb.reconnect(); })));
        EXPECT_TRUE(WaitFor([&] { return watch.arrivals > arrivals; }));
        EXPECT_TRUE(WaitFor([&] { return q->Connect() == S_OK; }));
        ASSERT_EQ(q->SetValue(FxCompThreshOfst, 2, ++value, 0, 0, true), S_OK);
        EXPECT_TRUE(DeviceHolds(FxCompThreshOfst, 2, value));
    }
    service->RemoveStatusObserver(&watch);
    service->Release();
    CloseClient(q);
}

// The device pulled while the old stack still has a handle open, and plugged back at once:
// the new stack waits for the old one's removal, as the system makes it wait, then starts.
TEST_F(Stack, DevicePluggedBackBeforeItsRemovalEndsStartsOnceItHas) {
    void* handle = nullptr;
    const std::vector<std::u16string> paths = xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(xh::ids::kDeviceInterfaceControl));
    ASSERT_EQ(paths.size(), 1u);
    handle = xhplat::DeviceOpen(paths[0]);
    ASSERT_NE(handle, nullptr);
    OnKernel([&] { sim->usb.surpriseRemove(); });
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(xh::ids::kDeviceInterfaceControl)).empty());
    EXPECT_EQ(OnKernel([&] { return sim->usb.reconnect(); }), km::STATUS_PENDING);
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(xh::ids::kDeviceInterfaceControl)).empty());
    xhplat::DeviceClose(handle);
    const auto back = xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(xh::ids::kDeviceInterfaceControl));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], paths[0]);
    handle = xhplat::DeviceOpen(back[0]);
    EXPECT_NE(handle, nullptr);
    xhplat::DeviceClose(handle);
}

// The soak: random writes read back, changes made on the device, junk from the device, client
// disconnects, and the device pulled or removed and plugged back, all in real time. XH_SOAK_SECONDS
// sets its length (20 by default) and XH_SOAK_SEED its seed; it prints its figures.
TEST_F(Stack, SoakKeepsBothMemoriesEqualThroughRemovalsAndReturns) {
    const char* secondsText = std::getenv("XH_SOAK_SECONDS");
    const char* seedText = std::getenv("XH_SOAK_SEED");
    const double seconds = secondsText ? std::atof(secondsText) : 20.0;
    const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 10)) : 20240611u;
    std::mt19937 rng(seed);
    using Clock = std::chrono::steady_clock;
    // After a reconnect the service reports the device and takes a write within this time.
    constexpr double kReturnWithinMs = 3000;
    // The kernel's two work queues start their threads on first use; they are the machine's,
    // not the client's: started before the count.
    OnKernel([&] {
        for (km::WORK_QUEUE_TYPE queue : {km::CriticalWorkQueue, km::DelayedWorkQueue}) {
            km::IO_WORKITEM* item = km::IoAllocateWorkItem(sim->usb.physicalDevice());
            ASSERT_NE(item, nullptr);
            km::IoQueueWorkItem(item, [](km::DEVICE_OBJECT*, km::PVOID i) { km::IoFreeWorkItem(static_cast<km::IO_WORKITEM*>(i)); },
                                queue, item);
        }
    });
    const size_t threadsBefore = ThreadCount();

    // Addresses with no dependents and no effect bookkeeping: the client writes one half, the
    // device changes the other.
    struct Address {
        uint16_t element, channel;
        int32_t minimum, maximum;
    };
    std::vector<Address> written, changed;
    for (const ElementDescriptor& d : ElementMap()) {
        if (d.isArray() || d.dependentUpdate != 0 || d.minimum >= d.maximum ||
            (d.category & (kCatSystem | kCatMorphRows | kCatMorphSystems | kCatPatch)))
            continue;
        for (uint16_t c = 0; c < d.instances(); ++c)
            ((written.size() + changed.size()) % 2 ? changed : written).push_back({d.element, c, d.minimum, d.maximum});
    }
    ASSERT_GE(written.size(), 20u);
    ASSERT_GE(changed.size(), 20u);
    auto pick = [&](const std::vector<Address>& from) { return from[rng() % from.size()]; };
    auto valueFor = [&](const Address& a) {
        return a.minimum + int32_t(rng() % uint32_t(int64_t(a.maximum) - a.minimum + 1));
    };

    IXHQuorvel* q = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectClient(q));
    IModelService* service = nullptr;
    ASSERT_EQ(q->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&service)), S_OK);
    DeviceWatch watch;
    service->AddStatusObserver(&watch);

    struct Figures {
        int writes = 0, deviceChanges = 0, junk = 0, cycles = 0, pulled = 0, removed = 0;
        std::vector<double> returnMs;  // each reconnect until a write was taken
    } f;
    bool failed = false;
    // The whole memory is asked for and the versions after it mark its arrival.
    auto resync = [&] {
        const int before = watch.versions;
        EXPECT_EQ(service->SendRequest(kCmdRequestAll, nullptr, 0), S_OK);
        EXPECT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
        return WaitFor([&] { return watch.versions > before; });
    };
    auto clientHolds = [&](uint16_t e, uint16_t c, int32_t v) {
        return WaitFor([&] {
            int32_t x = 0;
            return q->GetValue(e, c, &x, 0) == S_OK && x == v;
        });
    };
    auto write = [&] {
        const Address a = pick(written);
        const int32_t v = valueFor(a);
        if (q->SetValue(a.element, a.channel, v, 0, 0, true) != S_OK) return;
        ++f.writes;
        if (!DeviceHolds(a.element, a.channel, v)) {
            ADD_FAILURE() << "write " << a.element << "/" << a.channel << " = " << v << " did not arrive";
            failed = true;
        }
    };
    auto deviceChange = [&](bool send) {
        const Address a = pick(changed);
        const int32_t v = valueFor(a);
        const bool made = OnKernel([&] {
            std::vector<uint8_t> frame = dialect.change(a.element, a.channel, v);
            if (!frame.empty() && send) sim->device.sendControlCable(frame);
            return !frame.empty();
        });
        if (!made) return;
        ++f.deviceChanges;
        if (send && !clientHolds(a.element, a.channel, v)) {
            ADD_FAILURE() << "change " << a.element << "/" << a.channel << " = " << v << " was not heard";
            failed = true;
        }
    };
    auto junk = [&] {
        // Bytes outside any frame, then the start of a real frame that never ends: the next
        // frame's F0 drops it.
        std::vector<uint8_t> bytes(1 + rng() % 40);
        for (uint8_t& b : bytes) b = uint8_t(rng() % 0xF0);
        const Address a = pick(changed);
        std::vector<uint8_t> start = OnKernel([&] {
            // The device's own frame for the value it holds, cut before its end.
            std::vector<uint8_t> frame = dialect.change(a.element, a.channel, dialect.value(a.element, a.channel).value_or(0));
            if (frame.size() > 2) frame.resize(frame.size() - 2);
            return frame;
        });
        bytes.insert(bytes.end(), start.begin(), start.end());
        OnKernel([&] { sim->device.sendControlCable(bytes); });
        ++f.junk;
    };
    auto cycle = [&] {
        EXPECT_EQ(q->Disconnect(), S_OK);
        // Written while disconnected: held, and sent on the next connect.
        const Address a = pick(written);
        const int32_t v = valueFor(a);
        const bool took = q->SetValue(a.element, a.channel, v, 0, 0, true) == S_OK;
        if (!WaitFor([&] { return q->Connect() == S_OK; })) {
            ADD_FAILURE() << "no connect after a disconnect";
            failed = true;
        }
        ++f.cycles;
        if (took && !DeviceHolds(a.element, a.channel, v)) {
            ADD_FAILURE() << "a write held while disconnected did not arrive";
            failed = true;
        }
    };
    auto removeAndReturn = [&](bool surprise) {
        const int removals = watch.removals;
        OnKernel([&] { surprise ? sim->usb.surpriseRemove() : sim->usb.unplug(false); });
        if (!WaitFor([&] { return watch.removals > removals && service->IsDevicePresent() == S_FALSE; })) {
            ADD_FAILURE() << (surprise ? "pulled" : "removed") << " device still reported present";
            failed = true;
        }
        (surprise ? f.pulled : f.removed)++;
        // The device changes while it is away; the client learns of it when it is back.
        for (int i = 0; i < 3; ++i) deviceChange(false);
        if (!WaitFor([&] { return !OnKernel([&] { return sim->usb.plugged(); }); })) {
            ADD_FAILURE() << "the removal never ended";
            failed = true;
            return;
        }
        const auto back = Clock::now();
        if (!km::NT_SUCCESS(OnKernel([&] { return sim->usb.reconnect(); }))) {
            ADD_FAILURE() << "no reconnect";
            failed = true;
            return;
        }
        const Address a = pick(written);
        const int32_t v = valueFor(a);
        const bool ok = WaitFor([&] { return service->IsDevicePresent() == S_OK; }) &&
                        WaitFor([&] { return q->Connect() == S_OK; }) &&
                        q->SetValue(a.element, a.channel, v, 0, 0, true) == S_OK && DeviceHolds(a.element, a.channel, v);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - back).count();
        f.returnMs.push_back(ms);
        if (!ok || ms > kReturnWithinMs) {
            ADD_FAILURE() << "after a reconnect the device took " << ms << " ms to take a write (ok " << ok << ")";
            failed = true;
        }
        if (!resync()) {
            ADD_FAILURE() << "the whole memory did not arrive after a reconnect";
            failed = true;
        }
    };

    // At least three removals of each kind, spread over the run, alternating.
    const int removalsPlanned = std::max(6, int(seconds / 3));
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int removalsDone = 0;
    while (!failed && (Clock::now() < end || removalsDone < removalsPlanned)) {
        const double done = std::chrono::duration<double>(Clock::now() - start).count() / seconds;
        if (removalsDone < removalsPlanned && done * removalsPlanned >= removalsDone + 0.5) {
            removeAndReturn(removalsDone % 2 == 0);
            ++removalsDone;
            continue;
        }
        const uint32_t r = rng() % 100;
        if (r < 55) write();
        else if (r < 80) deviceChange(true);
        else if (r < 95) junk();
        else cycle();
    }

    // The end: the whole memory of both sides, and every value either side set.
    ASSERT_TRUE(resync());
    size_t compared = 0, differ = 0;
    OnKernel([&] {
        for (const ElementDescriptor& d : ElementMap())
            for (uint16_t c = 0; c < d.instances(); ++c)
                for (uint16_t i = 0; i < d.count(); ++i) {
                    int32_t mine = 0;
                    const bool read = q->GetValue(d.element, c, &mine, i) == S_OK;
                    const std::optional<int32_t> theirs = dialect.value(d.element, c, i);
                    ++compared;
                    if (!read || !theirs || *theirs != mine) {
                        if (++differ <= 10)
                            ADD_FAILURE() << "element " << d.element << " channel " << c << " index " << i
                                          << ": client " << mine << ", device " << (theirs ? *theirs : -1);
                    }
                }
    });
    EXPECT_EQ(differ, 0u) << "of " << compared << " values";

    std::sort(f.returnMs.begin(), f.returnMs.end());
    auto returnAt = [&](double share) { return f.returnMs.empty() ? 0.0 : f.returnMs[size_t(share * double(f.returnMs.size() - 1))]; };
    std::printf("soak: seed %u, %.1f s: %d writes read back, %d device changes, %d junk frames, %d disconnect/connect "
                "cycles, %d pulled and %d removed (each plugged back), returns in %.0f / %.0f / %.0f ms (fastest, "
                "median, slowest), %zu values compared\n",
                seed, std::chrono::duration<double>(Clock::now() - start).count(), f.writes, f.deviceChanges, f.junk,
                f.cycles, f.pulled, f.removed, returnAt(0), returnAt(0.5), returnAt(1), compared);
    EXPECT_GE(f.pulled, 3);
    EXPECT_GE(f.removed, 3);

    service->RemoveStatusObserver(&watch);
    service->Release();
    CloseClient(q);
    if (threadsBefore) {
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before";
    }
}

}  // namespace
