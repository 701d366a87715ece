// The user-mode bridge over the test driver: enumeration, open, control requests, events.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <xhplat/devio.h>
#include <xhplat/sync.h>
#include <xhplat/thread.h>

#include "test_driver.h"
#include "test_support.h"
#include "xhkernel/bridge.h"

namespace xh::km {
namespace {

using test::FakeUsbDevice;
using test::TestMachine;

// Loads the test driver and plugs the device in, so that its control interface is enabled.
void plugTestDevice(Machine& machine, FakeUsbDevice& device) {
    DRIVER_OBJECT* driver = nullptr;
    machine.io().loadDriver(u"xhln4", test::TestDriverEntry, &driver);
    Port* port = nullptr;
    EXPECT_EQ(machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
}

struct BridgeFixture : test::DeviceHolder, TestMachine {
    BridgeFixture() { plugTestDevice(machine, device); }
    ~BridgeFixture() {
        const size_t before = diagnostics.size();
        bridgeStorage.reset();
        machine.shutdown();
        for (size_t i = before; i < diagnostics.size(); ++i) ADD_FAILURE() << "teardown: " << diagnostics[i].message;
    }
    std::optional<UserModeBridge> bridgeStorage{std::in_place, machine};
    UserModeBridge& bridge = *bridgeStorage;
};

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

using Events = std::vector<std::string>;

void* openControl(UserModeBridge& bridge) {
    void* h = nullptr;
    const auto paths = bridge.Enumerate(xh::ids::kDeviceInterfaceControl);
    if (paths.empty() || bridge.Open(paths[0], &h) != 0) return nullptr;
    return h;
}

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

// The system checks a caller's buffers: a length the pool cannot hold fails before any
// copy, and memory that is not there fails the request instead of the process.
TEST(Bridge, CallerBuffersAreCheckedBeforeUse) {
    BridgeFixture f;
    void* h = openControl(f.bridge);
    ASSERT_NE(h, nullptr);
    uint8_t small[16] = {};
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, small, 0x7FFFFFF0).status,
              static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
    EXPECT_EQ(f.machine.outstandingAllocations(poolTag("IoBf")), 0u);

    // A page that was mapped and is no longer.
    const size_t page = 4096;
    void* gone = xhplat::IoBufferAllocate(page);
    ASSERT_NE(gone, nullptr);
    xhplat::IoBufferFree(gone, page);
    auto* junk = reinterpret_cast<uint8_t*>(uintptr_t{0x10});
    uint32_t value = 0x42, answer = 0;
    struct Case {
        const char* what;
        uint32_t code;
        const void* in;
        uint32_t inSize;
        void* out;
        uint32_t outSize;
    } cases[] = {
        {"junk input", test::kIoctlVendor, junk, 4, &answer, 4},
        {"unmapped input", test::kIoctlVendor, gone, 4, &answer, 4},
        {"junk output", test::kIoctlVendor, &value, 4, junk, 4},
        {"input running off its page", test::kIoctlVendor, static_cast<uint8_t*>(gone) - 2, 4, &answer, 4},
        {"unmapped block of a raw-pointer request", test::kIoctlMap, gone, 4, &answer, 1},
    };
    for (const Case& c : cases) {
        test::testDriverState().events.clear();
        EXPECT_EQ(f.bridge.Ioctl(h, c.code, c.in, c.inSize, c.out, c.outSize).status,
                  static_cast<uint32_t>(STATUS_ACCESS_VIOLATION))
            << c.what;
    }
    // The same request with good buffers still works.
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlVendor, &value, 4, &answer, 4).status, 0u);
    EXPECT_EQ(answer, 0x42u);
    f.bridge.Close(h);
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

#if !defined(_WIN32)  // there the device API is the system's

// A user-mode client that knows only the platform layer's device I/O, served by the bridge.
TEST(Bridge, ServesThePlatformDeviceApi) {
    FakeUsbDevice device;
    TestMachine tm;
    plugTestDevice(tm.machine, device);
    std::optional<UserModeBridge> bridge(std::in_place, tm.machine);
    const ::GUID control = xhplat::ToGuid(xh::ids::kDeviceInterfaceControl);
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(control).empty());
    bridge->installDeviceIoProvider();

    const auto paths = xhplat::EnumerateDeviceInterfaces(control);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], bridge->Enumerate(xh::ids::kDeviceInterfaceControl)[0]);
    uint32_t error = 0;
    xhplat::DeviceHandle dev = xhplat::DeviceOpen(paths[0], &error);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(error, ERROR_SUCCESS);
    EXPECT_EQ(test::testDriverState().creates, 1);

    // The list: its size first (STATUS_BUFFER_OVERFLOW), too short a buffer, then the data.
    xhplat::IoResult r = xhplat::DeviceIoctl(dev, test::kIoctlList, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_MORE_DATA);
    EXPECT_EQ(r.bytesReturned, test::kListBytes);
    char list[12] = {};
    r = xhplat::DeviceIoctl(dev, test::kIoctlList, nullptr, 0, list, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(r.bytesReturned, 0u);
    r = xhplat::DeviceIoctl(dev, test::kIoctlList, nullptr, 0, list, sizeof list);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, test::kListBytes);
    EXPECT_EQ(std::string(list, sizeof list), "abcdefghijkl");
    // Buffered in and out, carried to the device as a vendor request.
    uint32_t value = 0x42, answer = 0;
    r = xhplat::DeviceIoctl(dev, test::kIoctlVendor, &value, 4, &answer, 4);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesReturned, 4u);
    EXPECT_EQ(answer, 0x42u);
    r = xhplat::DeviceIoctl(dev, test::kIoctlVendor, &value, 2, &answer, 4);
    EXPECT_EQ(r.error, ERROR_INVALID_PARAMETER);

    // An event the driver references by handle and signals; a junk handle is refused.
    xhplat::Handle ev = xhplat::EventCreate(false, false);
    uint64_t field = reinterpret_cast<uintptr_t>(ev);
    EXPECT_TRUE(xhplat::DeviceIoctl(dev, test::kIoctlSignal, &field, 8, nullptr, 0).ok);
    EXPECT_EQ(xhplat::WaitOne(ev, 0), xhplat::kWaitObject0);
    field = 0x12345678;
    EXPECT_EQ(xhplat::DeviceIoctl(dev, test::kIoctlSignal, &field, 8, nullptr, 0).error, ERROR_INVALID_HANDLE);
    xhplat::HandleClose(ev);

    EXPECT_EQ(xhplat::DeviceOpen(u"\\\\?\\USB#VID_0000&PID_0000#x#{5b3e7a10-4c21-4f0b-9a61-2d7e10c45801}\\PlyxControl", &error),
              nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(xhplat::DeviceClose(dev));
    EXPECT_EQ(test::testDriverState().closes, 1);
    EXPECT_EQ(bridge->openHandles(), 0u);

    // Uninstalling closes the files of handles still open; those handles then fail.
    xhplat::DeviceHandle kept = xhplat::DeviceOpen(paths[0]);
    ASSERT_NE(kept, nullptr);
    bridge->uninstallDeviceIoProvider();
    EXPECT_EQ(test::testDriverState().closes, 2);
    EXPECT_EQ(bridge->openHandles(), 0u);
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(control).empty());
    EXPECT_EQ(xhplat::DeviceIoctl(kept, test::kIoctlList, nullptr, 0, nullptr, 0).error, ERROR_DEVICE_REMOVED);
    EXPECT_TRUE(xhplat::DeviceClose(kept));

    // Likewise when the bridge goes away while installed.
    bridge->installDeviceIoProvider();
    kept = xhplat::DeviceOpen(paths[0]);
    ASSERT_NE(kept, nullptr);
    bridge.reset();
    EXPECT_EQ(test::testDriverState().closes, 3);
    EXPECT_EQ(xhplat::DeviceIoctl(kept, test::kIoctlList, nullptr, 0, nullptr, 0).error, ERROR_DEVICE_REMOVED);
    EXPECT_TRUE(xhplat::DeviceClose(kept));
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(control).empty());
}

#endif

}  // namespace
}  // namespace xh::km
