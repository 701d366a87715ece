// The user-mode bridge over the test driver: enumeration, open, control requests, events.
#include <gtest/gtest.h>

#include <thread>

#include <xhplat/sync.h>

#include "test_driver.h"
#include "test_support.h"
#include "xhkernel/bridge.h"

namespace xh::km {
namespace {

using test::FakeUsbDevice;
using test::TestMachine;

struct BridgeFixture : TestMachine {
    BridgeFixture() {
        machine.io().loadDriver(u"xhln4", test::TestDriverEntry, &driver);
        EXPECT_EQ(machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
    }
    FakeUsbDevice device;
    DRIVER_OBJECT* driver = nullptr;
    Port* port = nullptr;
    UserModeBridge bridge{machine};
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
    // A handle that is no event of the user side is refused.
    uint64_t junk = 0x12345678;
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlSignal, &junk, 8, nullptr, 0).status,
              static_cast<uint32_t>(STATUS_INVALID_HANDLE));
    xhplat::HandleClose(ev);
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
    f.bridge.Close(h);
}

TEST(Bridge, ClientOnAnotherThread) {
    // The creating thread detaches so that an OS thread of a client can enter the kernel.
    MachineOptions o;
    o.attachCreator = false;
    TestMachine tm(o);
    FakeUsbDevice device;
    DRIVER_OBJECT* driver = nullptr;
    tm.machine.io().loadDriver(u"xhln4", test::TestDriverEntry, &driver);
    Port* port = nullptr;
    ASSERT_EQ(tm.machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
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

}  // namespace
}  // namespace xh::km
