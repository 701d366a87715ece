// The user-mode bridge over the test driver: enumeration, open, control requests, events.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xhplat/sync.h>
#include <xhplat/thread.h>

#include "bridge_fixture.h"

namespace xh::km {
namespace {

using test::FakeUsbDevice;
using test::BridgeFixture;
using test::TestMachine;
using test::openControl;
using test::plugTestDevice;

TEST(Bridge, EnumerateOpenAndClose) {
    BridgeFixture f;
    auto paths = f.bridge.Enumerate(xh::ids::kDeviceInterfaceControl);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], u"\\\\?\\USB#VID_2F3A&PID_0104#SN0001#{5b3e7a10-4c21-4f0b-9a61-2d7e10c45801}\\PlyxControl");
    void* h = nullptr;
    ASSERT_EQ(f.bridge.Open(paths[0], &h), 0u);
    EXPECT_EQ(test::testDriverState().creates, 1);
    void* bad = nullptr;
    EXPECT_EQ(f.bridge.Open(u"\\\\?\\USB#VID_0000&PID_0000#x#{00000000-0000-0000-0000-000000000000}\\PlyxControl", &bad),
              static_cast<uint32_t>(STATUS_OBJECT_NAME_NOT_FOUND));
    f.bridge.Close(h);
    EXPECT_EQ(test::testDriverState().closes, 1);
    EXPECT_EQ(f.bridge.openHandles(), 0u);
}

TEST(Bridge, ListQueryWithNoOutputReportsTheSize) {
    BridgeFixture f;
    void* h = nullptr;
    ASSERT_EQ(f.bridge.Open(f.bridge.Enumerate(xh::ids::kDeviceInterfaceControl)[0], &h), 0u);
    auto c = f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, nullptr, 0);
    EXPECT_EQ(c.status, static_cast<uint32_t>(STATUS_BUFFER_OVERFLOW));
    EXPECT_EQ(c.information, test::kListBytes);
    EXPECT_EQ(ntStatusToWin32Error(static_cast<NTSTATUS>(c.status)), win32::ERROR_MORE_DATA);
    char out[12];
    c = f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, out, sizeof out);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(std::string(out, 12), "abcdefghijkl");
    // METHOD_NEITHER passes the caller's pointers; a fault on them fails the request.
    uint8_t block[4] = {7}, answer[1] = {};
    c = f.bridge.Ioctl(h, test::kIoctlMap, block, sizeof block, answer, 1);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(answer[0], 8);
    f.machine.io().markBadRange(block, 1);
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlMap, block, sizeof block, answer, 1).status,
              static_cast<uint32_t>(STATUS_ACCESS_VIOLATION));
    f.bridge.Close(h);
}

TEST(Bridge, UserEventIsSignalledThroughAKernelReference) {
    BridgeFixture f;
    void* h = nullptr;
    ASSERT_EQ(f.bridge.Open(f.bridge.Enumerate(xh::ids::kDeviceInterfaceControl)[0], &h), 0u);
    xhplat::Handle ev = xhplat::EventCreate(false, false);
    ASSERT_NE(ev, nullptr);
    uint64_t field = reinterpret_cast<uintptr_t>(ev);
    auto c = f.bridge.Ioctl(h, test::kIoctlSignal, &field, 8, nullptr, 0);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(xhplat::WaitOne(ev, 0), xhplat::kWaitObject0);
    EXPECT_EQ(xhplat::WaitOne(ev, 0), xhplat::kWaitTimeout);  // auto-reset on the user side
    xhplat::HandleClose(ev);
    f.bridge.Close(h);
}

TEST(Bridge, HandleValuesThatAreNoUserEventAreRefused) {
    BridgeFixture f;
    void* h = nullptr;
    ASSERT_EQ(f.bridge.Open(f.bridge.Enumerate(xh::ids::kDeviceInterfaceControl)[0], &h), 0u);
    xhplat::Handle mutex = xhplat::MutexCreate(false);
    int local = 0;
    std::vector<uint64_t> junk = {0, 0x12345678, 0xDEAD0000BEEFull, reinterpret_cast<uintptr_t>(&local),
                                  reinterpret_cast<uintptr_t>(mutex)};
#if !defined(_WIN32)  // Windows hands a closed handle's value out again at once
    xhplat::Handle freed = xhplat::EventCreate(false, false);
    xhplat::HandleClose(freed);
    junk.push_back(reinterpret_cast<uintptr_t>(freed));
#endif
    for (uint64_t value : junk)
        EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlSignal, &value, 8, nullptr, 0).status,
                  static_cast<uint32_t>(STATUS_INVALID_HANDLE))
            << std::hex << value;
    EXPECT_EQ(xhplat::WaitOne(mutex, 0), xhplat::kWaitObject0);  // not taken by the refused reference
    xhplat::MutexRelease(mutex);
    xhplat::HandleClose(mutex);
    f.bridge.Close(h);
}

TEST(Bridge, ThirtyTwoBitCallersAreMarked) {
    BridgeFixture f;
    f.bridge.setCaller32Bit(true);
    void* h = nullptr;
    ASSERT_EQ(f.bridge.Open(f.bridge.Enumerate(xh::ids::kDeviceInterfaceControl)[0], &h), 0u);
    char out[12];
    f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, out, sizeof out);
    EXPECT_TRUE(test::testDriverState().lastCaller32);
    // A 32-bit caller's event handle fills the low half of the field; the high half is junk.
    xhplat::Handle ev = xhplat::EventCreate(false, false);
    const uint64_t field = (reinterpret_cast<uintptr_t>(ev) & 0xFFFFFFFFu) | 0xCCCCCCCC00000000ull;
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlSignal, &field, 8, nullptr, 0).status, 0u);
    EXPECT_EQ(xhplat::WaitOne(ev, 0), xhplat::kWaitObject0);
    xhplat::HandleClose(ev);
    f.bridge.Close(h);
}

TEST(Bridge, ClientOnAnotherThread) {
    // The creating thread detaches so that an OS thread of a client can enter the kernel.
    MachineOptions o;
    o.attachCreator = false;
    FakeUsbDevice device;
    TestMachine tm(o);
    plugTestDevice(tm.machine, device);
    UserModeBridge bridge(tm.machine);
    uint32_t answer = 0;
    std::thread client([&] {
        void* h = nullptr;
        if (bridge.Open(bridge.Enumerate(xh::ids::kDeviceInterfaceControl)[0], &h) != 0) return;
        uint32_t value = 0x42;
        bridge.Ioctl(h, test::kIoctlVendor, &value, 4, &answer, 4);
        bridge.Close(h);
    });
    client.join();
    EXPECT_EQ(answer, 0x42u);
}

// In real time a user-side set reaches a kernel thread that waits on the linked event, also
// one that is just about to wait: its wait ends with the event, not with its time-out.
TEST(RealTime, UserSideSetEndsAKernelWaitOnTheLinkedEvent) {
    MachineOptions o;
    o.clock = ClockMode::RealTime;
    o.attachCreator = false;
    FakeUsbDevice device;
    TestMachine tm(o);
    plugTestDevice(tm.machine, device);
    UserModeBridge bridge(tm.machine);
    void* h = openControl(bridge);
    ASSERT_NE(h, nullptr);
    for (int round = 0; round < 20; ++round) {
        xhplat::Handle waiting = xhplat::EventCreate(false, false);
        xhplat::Handle ev = xhplat::EventCreate(false, false);
        uint8_t request[20] = {};
        const uint64_t handles[2] = {reinterpret_cast<uintptr_t>(waiting), reinterpret_cast<uintptr_t>(ev)};
        const uint32_t timeoutMs = 5000;  // only a missed wake waits for it
        std::memcpy(request, handles, 16);
        std::memcpy(request + 16, &timeoutMs, 4);
        uint32_t waited = 0xFFFFFFFF;
        std::thread client([&] { bridge.Ioctl(h, test::kIoctlWaitEvent, request, sizeof request, &waited, 4); });
        // The driver sets "waiting" right before its wait begins.
        ASSERT_EQ(xhplat::WaitOne(waiting, 60000), xhplat::kWaitObject0);
        xhplat::EventSet(ev);
        client.join();
        ASSERT_EQ(waited, static_cast<uint32_t>(STATUS_WAIT_0)) << round;
        EXPECT_EQ(xhplat::WaitOne(ev, 0), xhplat::kWaitTimeout) << "the kernel wait took the signal";
        xhplat::HandleClose(waiting);
        xhplat::HandleClose(ev);
    }
    bridge.Close(h);
}

using Events = std::vector<std::string>;

// Closing a handle sends cleanup at once; close waits for the request still in flight, whose
// completion may read the file object.
TEST(HandleLifetime, CloseFollowsTheLastRequestOnTheFile) {
    BridgeFixture f;
    void* h = openControl(f.bridge);
    ASSERT_NE(h, nullptr);
    std::atomic<uint32_t> status{~0u};
    std::thread client([&] {
        uint8_t out[64];
        status = f.bridge.Ioctl(h, test::kIoctlBulkRead, nullptr, 0, out, sizeof out).status;
    });
    // The client's request goes down when this thread waits; it stays pending at the device.
    while (f.device.pending.empty()) f.machine.runFor(1);
    f.bridge.Close(h);
    EXPECT_EQ(test::testDriverState().events, (Events{"create", "ioctl", "cleanup"}));
    f.device.feed(0x81, {1, 2, 3});
    while (status == ~0u) f.machine.runFor(1);
    client.join();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(test::testDriverState().events, (Events{"create", "ioctl", "cleanup", "read done", "close"}));
    EXPECT_EQ(test::testDriverState().readFileContext, 0x5EEDu);
    EXPECT_EQ(f.bridge.openHandles(), 0u);
}

// Surprise removal at once; the stack keeps serving the open handle and is removed when it
// closes.
TEST(DeviceRemoval, RemoveFollowsTheLastHandle) {
    BridgeFixture f;
    void* h = openControl(f.bridge);
    ASSERT_NE(h, nullptr);
    Port* port = f.machine.usb().ports().at(0);
    DEVICE_OBJECT* pdo = f.machine.usb().physicalDevice(port);
    f.machine.usb().unplug(port, true);
    EXPECT_EQ(test::testDriverState().events, (Events{"create", "surprise"}));
    EXPECT_TRUE(f.machine.usb().ports().empty());
    EXPECT_EQ(openControl(f.bridge), nullptr);  // the interface is off for new opens

    char list[12];
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, list, sizeof list).status, 0u);
    f.bridge.Close(h);
    EXPECT_EQ(test::testDriverState().events,
              (Events{"create", "surprise", "ioctl", "cleanup", "close", "remove"}));
    EXPECT_EQ(f.machine.io().openFiles(pdo), 0u);

    // Without handles, removal follows at once; an orderly one queries first.
    FakeUsbDevice second;
    second.id.serial = u"SN0002";
    DRIVER_OBJECT* driver = nullptr;
    f.machine.io().loadDriver(u"xhln4b", test::TestDriverEntry, &driver);
    ASSERT_EQ(f.machine.usb().plug(second, driver, &port), STATUS_SUCCESS);
    test::testDriverState().events.clear();
    f.machine.usb().unplug(port, false);
    EXPECT_EQ(test::testDriverState().events, (Events{"remove"}));
    EXPECT_TRUE(f.machine.usb().ports().empty());
}

// The holders of handles hear of a removal: an orderly one asks them, a pulled device tells
// them it is gone; no new file opens meanwhile. A holder that closes from its call lets the
// removal end, and the same device plugged in meanwhile gets its stack only then.
TEST(DeviceRemoval, HoldersHearOfItAndTheirCloseLetsItEnd) {
    BridgeFixture f;
    DRIVER_OBJECT* driver = nullptr;
    f.machine.io().loadDriver(u"xhln4b", test::TestDriverEntry, &driver);
    struct Holder {
        UserModeBridge* bridge;
        void* handle;
        std::atomic<uint32_t> notice{0};
    };
    auto closeOnNotice = [](void* c, uint32_t n) {
        auto* h = static_cast<Holder*>(c);
        h->bridge->Close(h->handle);  // from the call itself
        h->notice = n;
    };
    for (const bool surprise : {false, true}) {
        SCOPED_TRACE(surprise ? "pulled" : "removed");
        Holder holder{&f.bridge, openControl(f.bridge)};
        ASSERT_NE(holder.handle, nullptr);
        ASSERT_TRUE(f.bridge.Watch(holder.handle, closeOnNotice, &holder));
        Port* port = f.machine.usb().ports().at(0);
        DEVICE_OBJECT* pdo = f.machine.usb().physicalDevice(port);
        f.machine.usb().unplug(port, surprise);
        EXPECT_EQ(openControl(f.bridge), nullptr);
        EXPECT_EQ(f.machine.usb().plug(f.device, driver, &port), STATUS_PENDING);
        while (holder.notice == 0 || f.machine.io().openFiles(pdo) != 0) f.machine.runFor(1);
        EXPECT_EQ(holder.notice, surprise ? 2u : 1u);
        // The old stack is gone and the new one serves the same path.
        EXPECT_EQ(f.machine.usb().ports().size(), 1u);
        void* h = openControl(f.bridge);
        ASSERT_NE(h, nullptr);
        f.bridge.Close(h);
    }
}

// A client thread of the platform layer streams in the machine's time: it waits for the
// driver's period event and sends a request each period, and only the waits take machine time.
TEST(VirtualTime, ClientThreadStreamsInMachineTime) {
    auto run = [] {
        BridgeFixture f;
        std::vector<uint64_t> wakes;  // the client's clock at each period
        int64_t begin = 0, end = 0;
        xhplat::Thread client;
        client.Start([&] {
            void* h = openControl(f.bridge);
            xhplat::Handle ev = xhplat::EventCreate(false, false);
            uint8_t arm[12] = {};
            const uint64_t value = reinterpret_cast<uintptr_t>(ev);
            const uint32_t periodMs = 1;
            std::memcpy(arm, &value, 8);
            std::memcpy(arm + 8, &periodMs, 4);
            begin = f.machine.now();
            if (f.bridge.Ioctl(h, test::kIoctlTick, arm, sizeof arm, nullptr, 0).status != 0) return;
            for (int i = 0; i < 100; ++i) {
                if (xhplat::WaitOne(ev, 1000) != xhplat::kWaitObject0) break;
                char list[12];
                f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, list, sizeof list);
                wakes.push_back(xhplat::MonotonicMicros());
            }
            end = f.machine.now();
            f.bridge.Ioctl(h, test::kIoctlStopTick, nullptr, 0, nullptr, 0);
            xhplat::HandleClose(ev);
            f.bridge.Close(h);
        });
        client.Join();
        // 100 periods of 1 ms = 100 ms = 1,000,000 units of 100 ns.
        EXPECT_EQ(end - begin, 1000000);
        EXPECT_EQ(wakes.size(), 100u);
        for (size_t i = 0; i < wakes.size(); ++i)
            EXPECT_EQ(wakes[i], static_cast<uint64_t>(begin) / 10 + (i + 1) * 1000) << i;  // period i ends at (i + 1) ms
        return wakes;
    };
    const auto first = run();
    EXPECT_EQ(run(), first);
}


}  // namespace
}  // namespace xh::km
