// User-mode clients that know only the platform layer's device I/O, served by the bridge (on
// Windows builds too, ahead of the system's devices).
#include <gtest/gtest.h>

#include <optional>
#include <string>

// The kernel layer's names come first: on Windows the platform headers bring the system's
// macros of some of them.
#include "bridge_fixture.h"
#include "xhkernel/testing/test_pages.h"
#include "xhkernel/portcls.h"

#include <xhplat/devio.h>
#include <xhplat/sync.h>

namespace xh::km {
namespace {

using test::BridgeFixture;
using test::FakeUsbDevice;
using test::TestMachine;
using test::openControl;
using test::plugTestDevice;

// The system checks a caller's buffers: a length the pool cannot hold fails before any
// copy, and memory that is not there (or not with the access the request needs) fails the
// request instead of the process.
TEST(Bridge, CallerBuffersAreCheckedBeforeUse) {
    BridgeFixture f;
    void* h = openControl(f.bridge);
    ASSERT_NE(h, nullptr);
    uint8_t small[16] = {};
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlList, nullptr, 0, small, 0x7FFFFFF0).status,
              static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES));
    EXPECT_EQ(f.machine.outstandingAllocations(poolTag("IoBf")), 0u);

    // A guard page (no access) and a read-only page after a writable one.
    test::TestPages pages(3);
    uint8_t* writable = pages.page(0);
    uint8_t* readOnly = pages.page(1);
    uint8_t* guard = pages.page(2);
    writable[0] = 7;
    pages.protect(1, test::TestPages::Access::ReadOnly);
    pages.protect(2, test::TestPages::Access::None);
    // A page that was mapped and is no longer (freed after the others are made, so that they
    // cannot take its place).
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
        {"guard-page input", test::kIoctlVendor, guard, 4, &answer, 4},
        {"read-only output", test::kIoctlVendor, &value, 4, readOnly, 4},
        {"unmapped block of a raw-pointer request", test::kIoctlMap, gone, 4, &answer, 1},
        {"guard-page block locked for reading", test::kIoctlMap, guard, 4, &answer, 1},
        {"guard-page block probed for reading", test::kIoctlProbe, guard, 4, writable, 1},
        {"read-only block probed for writing", test::kIoctlProbe, writable, 4, readOnly, 1},
        {"block probed for writing running onto a read-only page", test::kIoctlProbe, writable, 4,
         readOnly - 2, 4},
    };
    for (const Case& c : cases) {
        test::testDriverState().events.clear();
        EXPECT_EQ(f.bridge.Ioctl(h, c.code, c.in, c.inSize, c.out, c.outSize).status,
                  static_cast<uint32_t>(STATUS_ACCESS_VIOLATION))
            << c.what;
        // A buffered request with bad buffers never reaches the driver.
        if (c.code == test::kIoctlVendor) {
            EXPECT_TRUE(test::testDriverState().events.empty()) << c.what;
        }
    }
    // The same requests with good buffers still work.
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlVendor, &value, 4, &answer, 4).status, 0u);
    EXPECT_EQ(answer, 0x42u);
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlVendor, &value, 4, readOnly - 4, 4).status, 0u);
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlProbe, readOnly, 4, writable + 1, 1).status, 0u);
    EXPECT_EQ(writable[1], 1);  // a read-only page is good for reading
    EXPECT_EQ(f.bridge.Ioctl(h, test::kIoctlMap, readOnly - 2, 4, &answer, 1).status, 0u);
    f.bridge.Close(h);
}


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
#if !defined(_WIN32)  // there the path goes on to the system, whose error it is
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
#endif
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

// A client finds the other interfaces of a device through its instance, and asks whether the
// device behind a handle is in its working state.
TEST(Bridge, DeviceInstancesAndPowerThroughThePlatformApi) {
    FakeUsbDevice devices[2];
    TestMachine tm;
    DRIVER_OBJECT* driver = nullptr;
    tm.machine.io().loadDriver(u"xhln4", test::TestDriverEntry, &driver);
    DEVICE_OBJECT* pdos[2] = {};
    devices[1].id.serial = u"SN0002";
    for (int i = 0; i < 2; ++i) {
        Port* port = nullptr;
        ASSERT_EQ(tm.machine.usb().plug(devices[i], driver, &port), STATUS_SUCCESS);
        pdos[i] = tm.machine.usb().physicalDevice(port);
        // Two interface classes on each device: render and topology filters.
        for (const GUID* cls : {&KSCATEGORY_RENDER, &KSCATEGORY_TOPOLOGY}) {
            UNICODE_STRING ref, link{};
            RtlInitUnicodeString(&ref, cls == &KSCATEGORY_RENDER ? u"Wave" : u"Topology");
            ASSERT_EQ(IoRegisterDeviceInterface(pdos[i], cls, &ref, &link), STATUS_SUCCESS);
            IoSetDeviceInterfaceState(&link, true);
            RtlFreeUnicodeString(&link);
        }
    }
    UserModeBridge bridge(tm.machine);
    bridge.installDeviceIoProvider();
    const ::GUID render = xhplat::ToGuid(KSCATEGORY_RENDER);
    const ::GUID topology = xhplat::ToGuid(KSCATEGORY_TOPOLOGY);
    const auto renders = xhplat::EnumerateDeviceInterfaces(render);
    ASSERT_EQ(renders.size(), 2u);
    std::u16string instances[2];
    for (int i = 0; i < 2; ++i) {
        instances[i] = xhplat::DeviceInterfaceInstance(renders[i]);
        EXPECT_EQ(instances[i].rfind(u"USB\\VID_", 0), 0u);
        const auto topo = xhplat::EnumerateDeviceInterfaces(topology, instances[i]);
        ASSERT_EQ(topo.size(), 1u);
        EXPECT_EQ(xhplat::DeviceInterfaceInstance(topo[0]), instances[i]);
        EXPECT_EQ(xhplat::EnumerateDeviceInterfaces(render, instances[i]), std::vector<std::u16string>{renders[i]});
    }
    EXPECT_NE(instances[0], instances[1]);
    EXPECT_TRUE(xhplat::DeviceInterfaceInstance(u"\\\\?\\nothing").empty());
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(render, u"USB\\VID_0000&PID_0000\\none").empty());
    EXPECT_TRUE(xhplat::EnumerateDeviceInterfaces(render, u"").empty());

    // The power state of the device behind an open handle.
    const auto controls = xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(xh::ids::kDeviceInterfaceControl));
    ASSERT_FALSE(controls.empty());
    xhplat::DeviceHandle h = xhplat::DeviceOpen(controls[0]);
    ASSERT_NE(h, nullptr);
    DEVICE_OBJECT* pdo = pdos[0];
    if (xhplat::DeviceInterfaceInstance(controls[0]) != IoManager::instancePath(pdo)) pdo = pdos[1];
    bool working = false;
    ASSERT_TRUE(xhplat::DeviceGetPowerState(h, &working));
    EXPECT_TRUE(working);
    POWER_STATE state{};
    state.DeviceState = PowerDeviceD3;
    ASSERT_EQ(tm.machine.io().sendPower(pdo, IRP_MN_SET_POWER, DevicePowerState, state), STATUS_SUCCESS);
    ASSERT_TRUE(xhplat::DeviceGetPowerState(h, &working));
    EXPECT_FALSE(working);
    state.DeviceState = PowerDeviceD0;
    ASSERT_EQ(tm.machine.io().sendPower(pdo, IRP_MN_SET_POWER, DevicePowerState, state), STATUS_SUCCESS);
    ASSERT_TRUE(xhplat::DeviceGetPowerState(h, &working));
    EXPECT_TRUE(working);

    // Null, junk and closed handles answer nothing and leave the answer alone.
    bool untouched = true;
    EXPECT_FALSE(xhplat::DeviceGetPowerState(h, nullptr));
    EXPECT_FALSE(xhplat::DeviceGetPowerState(nullptr, &untouched));
    EXPECT_TRUE(xhplat::DeviceClose(h));
#if !defined(_WIN32)  // there other values go on to the system, whose answer it is
    EXPECT_FALSE(xhplat::DeviceGetPowerState(reinterpret_cast<void*>(uintptr_t{0x12345678}), &untouched));
    EXPECT_FALSE(xhplat::DeviceGetPowerState(h, &untouched));
#endif
    EXPECT_TRUE(untouched);
    bridge.uninstallDeviceIoProvider();
}

}  // namespace
}  // namespace xh::km
