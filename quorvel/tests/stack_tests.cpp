// The device memory object on the real stack: the bulk-transfer library, the driver and the
// simulated device with its parameter dialect, the kernel machine in real time. Both
// classes are registered in this process, and the client creates them by class id.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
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

}  // namespace
