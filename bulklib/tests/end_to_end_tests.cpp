// The library on the driver and simulated devices: the kernel machine runs in real time, so the
// library's threads are ordinary threads that reach the driver through the user-mode bridge.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The kernel layer's names first: on Windows the platform headers bring macros of some.
#include "driver/adapter/adapter.h"
#include "xhkernel/bridge.h"
#include "xhkernel/machine.h"
#include "xhsim/kernel_adapter.h"

#include "library.h"
#include "test_support.h"
#include "xhplat/registry.h"

namespace xh::bulk::test {
namespace {

km::MachineOptions realTime() {
    km::MachineOptions o;
    o.clock = km::ClockMode::RealTime;
    return o;
}

// Answers every frame of the control cable with a fixed reply and keeps what it got. It is
// registered on a device until it goes or detaches, as the device's clock visits its dialects
// on every interval; a device that goes first must be left before (detach).
struct ReplyDialect final : sim::SysexDialect {
    ReplyDialect() = default;
    ReplyDialect(const ReplyDialect&) = delete;
    ReplyDialect& operator=(const ReplyDialect&) = delete;
    ~ReplyDialect() override { detach(); }
    void attach(sim::Xhln4Device& d) {
        device = &d;
        d.addSysexDialect(this);
    }
    void detach() {
        if (device) device->removeSysexDialect(this);
        device = nullptr;
    }
    bool onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) override {
        std::lock_guard g(m);
        frames.push_back(frame);
        reply.insert(reply.end(), kReply.begin(), kReply.end());
        return true;
    }
    std::vector<std::vector<uint8_t>> Frames() {
        std::lock_guard g(m);
        return frames;
    }
    static inline const std::vector<uint8_t> kReply = {0xF0, 0x7D, 0x10, 0x3E, 0x14, 0x02, 0x11, 0x22, 0xF7};
    std::mutex m;
    std::vector<std::vector<uint8_t>> frames;
    sim::Xhln4Device* device = nullptr;
};

struct EndToEnd : ::testing::Test {
    EndToEnd() {
        machine.setDiagnosticHook([this](const km::Diagnostic& d) {
            std::lock_guard g(diagnosticsLock);
            diagnostics.push_back(d.message);
        });
        EXPECT_EQ(machine.io().loadDriver(u"zkusb", driver::DriverEntry, &driverObject), km::STATUS_SUCCESS);
        bridge.emplace(machine);
        bridge->installDeviceIoProvider();
        // The test's thread blocks outside the kernel from now on; it attaches for kernel work.
        machine.detachCurrentThread();
    }

    template <class F>
    void onKernel(F&& f) {
        machine.attachCurrentThread();
        f();
        machine.detachCurrentThread();
    }
    void plug(int n, sim::DeviceConfig c = {}) {
        onKernel([&] {
            c.serial = "XH4-" + std::to_string(100000 + n);
            sims.push_back(std::make_unique<sim::KernelSimulation>(machine, c));
            EXPECT_EQ(sims.back()->usb.plug(driverObject), km::STATUS_SUCCESS);
        });
    }
    km::DEVICE_OBJECT* pdo(size_t i) { return sims.at(i)->usb.physicalDevice(); }
    uint32_t list(IUsbBulk* l, std::vector<UsbBulkDeviceRecord>* out = nullptr) {
        UsbBulkDeviceList list{};
        if (l->GetDeviceList(&list) != S_OK) return 0;
        if (out) out->assign(list.Records, list.Records + list.Count);
        xhplat::TaskMemFree(list.Records);
        return list.Count;
    }
    // Lists the one device there is and opens it.
    void openOnlyDevice(CUsbBulk* l, Ref<IUsbBulkDev>& dev) {
        ASSERT_EQ(list(l), 1u);
        ASSERT_EQ(l->OpenDevice(0, dev.out()), S_OK);
    }
    // Plugs device 0, a library whose list changes the watcher hears, and the device opened.
    void openWatched(Ref<CUsbBulk>& library, Ref<IUsbBulkDev>& dev) {
        plug(0);
        *library.out() = new CUsbBulk;
        ASSERT_EQ(library->SetObserver(1, AsLibrary(watcher)), S_OK);
        ASSERT_NO_FATAL_FAILURE(openOnlyDevice(library.p, dev));
    }
    // A library, the one device there is opened and its port 0, whose `events` `observer` hears.
    void openPortZero(Ref<CUsbBulk>& library, Ref<IUsbBulkDev>& dev, Ref<IUsbBulkPort>& port, Observer& observer,
                      uint32_t events) {
        *library.out() = new CUsbBulk;
        ASSERT_NO_FATAL_FAILURE(openOnlyDevice(library.p, dev));
        ASSERT_EQ(dev->OpenPort(0, port.out()), S_OK);
        ASSERT_EQ(port->SetObserver(events, AsPort(observer)), S_OK);
    }
    void steps(CUsbBulk* l, uint32_t n) {
        const uint32_t target = l->ObservationSteps() + n;
        ASSERT_TRUE(WaitUntil([&] { return l->ObservationSteps() >= target; }));
    }

    void TearDown() override {
        machine.attachCurrentThread();
        bridge->uninstallDeviceIoProvider();
        for (auto& s : sims)
            if (s->usb.plugged()) s->usb.unplug(false);
        sims.clear();
        bridge.reset();
        const auto leaks = machine.shutdown();
        for (const auto& l : leaks) ADD_FAILURE() << "pool leak " << l.tagText << " " << l.blocks;
        for (const auto& d : diagnostics) ADD_FAILURE() << d;
    }

    km::Machine machine{realTime()};
    std::mutex diagnosticsLock;
    std::vector<std::string> diagnostics;
    km::DRIVER_OBJECT* driverObject = nullptr;
    std::optional<km::UserModeBridge> bridge;
    std::vector<std::unique_ptr<sim::KernelSimulation>> sims;
    // Observers outlive the library objects that hold them.
    Observer watcher, deviceWatcher, portWatcher;
};

TEST_F(EndToEnd, NoDeviceFailsAndLeavesTheListAlone) {
    Ref<CUsbBulk> library(new CUsbBulk);
    UsbBulkDeviceList l;
    std::memset(&l, 0x5A, sizeof l);
    EXPECT_EQ(library->GetDeviceList(&l), E_FAIL);
    EXPECT_EQ(l.Count, 0x5A5A5A5Au);
}

#if !defined(_WIN32)
// Two devices; "PlyxDevice" names the second in upper case. (Off Windows only: under Wine the
// settings key belongs to the one prefix every test shares.)
TEST_F(EndToEnd, TheSettingNamesTheLowLatencyDeviceInAnyCase) {
    plug(0);
    plug(1);
    const auto paths = xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(ids::kDeviceInterfaceControl));
    ASSERT_EQ(paths.size(), 2u);
    std::u16string upper = paths[1];
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    ASSERT_NE(upper, paths[1]);
    xhplat::RegKey key;
    ASSERT_EQ(xhplat::RegKey::Create(xhplat::RegRoot::CurrentUser, kDriverSettingsKey, key), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteString(kPlyxDeviceValue, upper), ERROR_SUCCESS);

    Ref<CUsbBulk> library(new CUsbBulk);
    std::vector<UsbBulkDeviceRecord> records;
    ASSERT_EQ(list(library.p, &records), 2u);
    EXPECT_EQ(records[0].IsPlyxDevice, 0u);
    EXPECT_EQ(records[1].IsPlyxDevice, 1u);
    EXPECT_EQ(std::u16string(records[1].InterfacePath, records[1].InterfacePathLength), paths[1]);
    EXPECT_EQ(std::u16string(records[1].SerialNumber, records[1].SerialNumberLength), u"XH4-100001");
    EXPECT_EQ(records[0].VendorId, ids::kVendorId);
    EXPECT_EQ(records[0].SampleRate, sims[0]->device.rate());

    // Without a match the first enumerated device is the one.
    ASSERT_EQ(key.WriteString(kPlyxDeviceValue, u"\\\\?\\nothing"), ERROR_SUCCESS);
    steps(library.p, 2);
    ASSERT_EQ(list(library.p, &records), 2u);
    EXPECT_EQ(records[0].IsPlyxDevice, 1u);
    EXPECT_EQ(records[1].IsPlyxDevice, 0u);
    key.DeleteValue(kPlyxDeviceValue);
}
#endif

// Pulled out and plugged in again: one code 1 each, the same record and number back.
TEST_F(EndToEnd, UnplugAndReplugReportOneChangeEach) {
    Ref<CUsbBulk> library;
    Ref<IUsbBulkDev> dev;
    ASSERT_NO_FATAL_FAILURE(openWatched(library, dev));

    onKernel([&] { sims[0]->usb.surpriseRemove(); });
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 1; }));
    EXPECT_EQ(list(library.p), 0u);
    uint32_t ports = 0;
    EXPECT_EQ(dev->GetPortCount(&ports), E_FAIL);

    // Its stack starts once the pulled one's removal has ended (at once or a little later).
    onKernel([&] { EXPECT_TRUE(km::NT_SUCCESS(sims[0]->usb.reconnect())); });
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 2; }));
    steps(library.p, 3);
    EXPECT_EQ(watcher.changes, 2);
    ASSERT_EQ(list(library.p), 1u);
    EXPECT_EQ(dev->GetPortCount(&ports), S_OK);  // the same record, present again
}

// The system asks to remove the device while a device and a port are open on it: the library
// closes its handles so that the removal goes on, reports the device gone, and finds it again.
TEST_F(EndToEnd, AnOrderlyRemovalEndsWhileADeviceIsOpenAndTheDeviceComesBack) {
    Ref<CUsbBulk> library;
    Ref<IUsbBulkDev> dev;
    ASSERT_NO_FATAL_FAILURE(openWatched(library, dev));
    Ref<IUsbBulkPort> port;
    ASSERT_EQ(dev->OpenPort(0, &port.p), S_OK);
    ASSERT_NE(port.p, nullptr);
    library->WakeDevices();  // the topology filter is held open as well

    onKernel([&] { sims[0]->usb.unplug(false); });
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 1; }));
    EXPECT_EQ(list(library.p), 0u);
    EXPECT_TRUE(WaitUntil([&] {
        bool plugged = true;
        onKernel([&] { plugged = sims[0]->usb.plugged(); });
        return !plugged;
    }));
    const uint8_t frame[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    EXPECT_EQ(port->Send(kUsbBulkSendDirect, sizeof frame, frame, nullptr), E_FAIL);

    onKernel([&] { EXPECT_EQ(sims[0]->usb.reconnect(), km::STATUS_SUCCESS); });
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 2; }));
    ASSERT_EQ(list(library.p), 1u);
    uint32_t ports = 0;
    EXPECT_EQ(dev->GetPortCount(&ports), S_OK);
}

// A port opened before the device went away belongs to the stack that went with it: after the
// device's return its sends fail and reach nothing, and releasing it leaves alone the port the
// same library opened on the returned device, though the driver may give both the same id.
TEST_F(EndToEnd, APortFromBeforeARemovalLeavesTheReturnedDeviceAlone) {
    Ref<CUsbBulk> library;
    Ref<IUsbBulkDev> dev;
    ASSERT_NO_FATAL_FAILURE(openWatched(library, dev));
    ReplyDialect dialect;
    dialect.attach(sims[0]->device);
    Ref<IUsbBulkPort> old;
    ASSERT_EQ(dev->OpenPort(0, old.out()), S_OK);

    onKernel([&] { sims[0]->usb.unplug(false); });
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 1; }));
    ASSERT_TRUE(WaitUntil([&] {
        bool plugged = true;
        onKernel([&] { plugged = sims[0]->usb.plugged(); });
        return !plugged;
    }));
    onKernel([&] { EXPECT_EQ(sims[0]->usb.reconnect(), km::STATUS_SUCCESS); });
    ASSERT_TRUE(WaitUntil([&] { return watcher.changes == 2; }));

    Ref<IUsbBulkPort> port;
    ASSERT_EQ(dev->OpenPort(0, port.out()), S_OK);
    Observer received;
    ASSERT_EQ(port->SetObserver(kPortEventReceived, AsPort(received)), S_OK);
    const std::vector<uint8_t> stale = {0xF0, 0x7D, 0x10, 0x3E, 0x14, 0x03, 0x55, 0xF7};
    EXPECT_EQ(old->Send(kUsbBulkSendDirect, uint32_t(stale.size()), stale.data(), nullptr), E_FAIL);
    old.reset();

    const std::vector<uint8_t> frame = {0xF0, 0x7D, 0x10, 0x3E, 0x14, 0x03, 0x01, 0xF7};
    EXPECT_EQ(port->Send(kUsbBulkSendSynchronous, uint32_t(frame.size()), frame.data(), nullptr), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return received.Received() == ReplyDialect::kReply; }));
    EXPECT_EQ(dialect.Frames(), std::vector<std::vector<uint8_t>>{frame});
    port.reset();
    dev.reset();
    library.reset();
}

// A new rate set through the driver reaches the open device's observer within one step; the
// list's observers hear nothing.
TEST_F(EndToEnd, ARateChangeReachesTheOpenDevice) {
    Ref<CUsbBulk> library;
    Ref<IUsbBulkDev> dev;
    ASSERT_NO_FATAL_FAILURE(openWatched(library, dev));
    ASSERT_EQ(dev->SetObserver(1, AsDevice(deviceWatcher)), S_OK);
    UsbBulkDeviceRecord before{};
    ASSERT_EQ(dev->GetDeviceInfo(&before), S_OK);
    const uint32_t rate = before.SampleRate == 44100 ? 48000 : 44100;

    const auto paths = xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(ids::kDeviceInterfaceControl));
    xhplat::DeviceHandle h = xhplat::DeviceOpen(paths.at(0));
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(xhplat::DeviceIoctl(h, zkusb::IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4, nullptr, 0).ok);
    xhplat::DeviceClose(h);
    steps(library.p, 2);  // the second step after the change has seen it
    EXPECT_EQ(deviceWatcher.changes, 1);
    EXPECT_EQ(watcher.changes, 0);
    UsbBulkDeviceRecord after{};
    ASSERT_EQ(dev->GetDeviceInfo(&after), S_OK);
    EXPECT_EQ(after.SampleRate, rate);
}

// A device in D3 is back in D0 after the first wake-up pass (which opens its topology filter
// and sends the keep-alive), and again within one pass when it drops to D3 later.
TEST_F(EndToEnd, ASleepingDeviceIsWoken) {
    plug(0);
    auto sleep = [&] {
        onKernel([&] {
            km::POWER_STATE d3{};
            d3.DeviceState = km::PowerDeviceD3;
            EXPECT_EQ(machine.io().sendPower(pdo(0), km::IRP_MN_SET_POWER, km::DevicePowerState, d3),
                      km::STATUS_SUCCESS);
        });
    };
    sleep();
    EXPECT_EQ(km::IoManager::devicePowerState(pdo(0)), km::PowerDeviceD3);  // nothing else wakes it
    Ref<CUsbBulk> library(new CUsbBulk);
    UsbBulkDeviceList l{};
    library->GetDeviceList(&l);
    xhplat::TaskMemFree(l.Records);
    ASSERT_TRUE(WaitUntil([&] { return library->WakeupPasses() >= 1; }));
    EXPECT_EQ(km::IoManager::devicePowerState(pdo(0)), km::PowerDeviceD0);

    sleep();
    const uint32_t passes = library->WakeupPasses();
    ASSERT_TRUE(WaitUntil([&] { return km::IoManager::devicePowerState(pdo(0)) == km::PowerDeviceD0; }));
    EXPECT_LE(library->WakeupPasses(), passes + 2);
}

// The driver's OUT ring is full: a direct send is refused for want of room, an asynchronous one
// waits and completes once the ring has drained. A full-speed device drains a 64-byte transfer
// a frame, so the ring of 32,768 packets stays full long enough to see it.
TEST_F(EndToEnd, AFullOutRingRefusesDirectSendsAndHoldsAsyncOnes) {
    plug(0, sim::DeviceConfig::uac1FullSpeed());
    Ref<CUsbBulk> library;
    Ref<IUsbBulkDev> dev;
    Ref<IUsbBulkPort> port;
    Observer done;
    ASSERT_NO_FATAL_FAILURE(openPortZero(library, dev, port, done, kPortEventSendDone));
    // One clock byte is one packet: 32,768 fill the ring.
    const std::vector<uint8_t> fill(32768, 0xF8);
    ASSERT_EQ(port->Send(kUsbBulkSendDirect, uint32_t(fill.size()), fill.data(), nullptr), S_OK);
    EXPECT_EQ(port->Send(kUsbBulkSendDirect, uint32_t(fill.size()), fill.data(), nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(port->Send(kUsbBulkSendAsynchronous, uint32_t(fill.size()), fill.data(), reinterpret_cast<void*>(9)),
              E_PENDING);
    ASSERT_TRUE(WaitUntil([&] { return done.Events().size() == 1; }, 30000));  // about 3 s
    EXPECT_EQ(done.Events()[0].data, 1u);
    EXPECT_EQ(done.Events()[0].context, reinterpret_cast<void*>(9));
    port.reset();
}

// A block of more packets than the whole output ring holds (a clock byte is one packet, the
// ring 32,768) can never be taken: it fails at once, direct or queued, instead of waiting
// for room forever and holding up every block behind it.
TEST_F(EndToEnd, ABlockLargerThanTheWholeOutRingFails) {
    plug(0);
    Ref<CUsbBulk> library;
    Ref<IUsbBulkDev> dev;
    Ref<IUsbBulkPort> port;
    Observer done;
    ASSERT_NO_FATAL_FAILURE(openPortZero(library, dev, port, done, kPortEventSendDone));
    const std::vector<uint8_t> tooMany(32769, 0xF8), small(4, 0xF8);
    EXPECT_EQ(port->Send(kUsbBulkSendDirect, uint32_t(tooMany.size()), tooMany.data(), nullptr), E_FAIL);
    const HRESULT queued = port->Send(kUsbBulkSendAsynchronous, uint32_t(tooMany.size()), tooMany.data(),
                                      reinterpret_cast<void*>(1));
    EXPECT_TRUE(queued == E_FAIL || queued == E_PENDING) << std::hex << queued;
    if (queued == E_PENDING) {
        ASSERT_TRUE(WaitUntil([&] { return done.Events().size() == 1; }, 5000));
        EXPECT_EQ(done.Events()[0].data, 0u);
    }
    const size_t before = done.Events().size();
    EXPECT_NE(port->Send(kUsbBulkSendAsynchronous, uint32_t(small.size()), small.data(), reinterpret_cast<void*>(2)),
              E_FAIL);
    ASSERT_TRUE(WaitUntil([&] { return done.Events().size() == before + 1; }, 5000));
    EXPECT_EQ(done.Events().back().data, 1u);
    EXPECT_EQ(done.Events().back().context, reinterpret_cast<void*>(2));
    port.reset();
}

// A frame sent on port 0 reaches the device's control cable whole and its reply comes back as
// received bytes; a 32-bit caller's records and events carry it the same way.
TEST_F(EndToEnd, AFrameAndItsReplyCrossPortZero) {
    for (const bool caller32 : {false, true}) {
        SCOPED_TRACE(caller32 ? "32-bit caller" : "64-bit caller");
        if (sims.empty()) plug(0);
        ReplyDialect dialect;
        dialect.attach(sims[0]->device);
        bridge->setCaller32Bit(caller32);
        Ref<CUsbBulk> library;
        Ref<IUsbBulkDev> dev;
        Ref<IUsbBulkPort> port;
        Observer received;
        ASSERT_NO_FATAL_FAILURE(openPortZero(library, dev, port, received, kPortEventReceived | kPortEventSendDone));
        std::vector<uint8_t> frame = {0xF0, 0x7D, 0x10, 0x3E, 0x14, 0x03, 0x01};
        for (uint8_t i = 0; i < 40; ++i) frame.push_back(i);
        frame.push_back(0xF7);
        EXPECT_EQ(port->Send(kUsbBulkSendSynchronous, static_cast<uint32_t>(frame.size()), frame.data(), nullptr), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return received.Received() == ReplyDialect::kReply; }));
        EXPECT_EQ(dialect.Frames(), std::vector<std::vector<uint8_t>>{frame});
        port.reset();
        dev.reset();
        library.reset();
        EXPECT_EQ(received.refs, 1);
        dialect.detach();  // the device goes before the dialect
        onKernel([&] { sims[0]->usb.unplug(false); });
        sims.clear();
    }
}

}  // namespace
}  // namespace xh::bulk::test
