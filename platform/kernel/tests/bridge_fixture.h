// The user-mode bridge over the test driver with a plugged fake device, for the bridge tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "test_driver.h"
#include "test_support.h"
#include "xhkernel/bridge.h"

namespace xh::km::test {

// Loads the test driver and plugs the device in, so that its control interface is enabled.
inline void plugTestDevice(Machine& machine, FakeUsbDevice& device) {
    DRIVER_OBJECT* driver = nullptr;
    machine.io().loadDriver(u"xhln4", test::TestDriverEntry, &driver);
    Port* port = nullptr;
    EXPECT_EQ(machine.usb().plug(device, driver, &port), STATUS_SUCCESS);
}

struct BridgeFixture : DeviceHolder, TestMachine {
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

inline void* openControl(UserModeBridge& bridge) {
    void* h = nullptr;
    const auto paths = bridge.Enumerate(xh::ids::kDeviceInterfaceControl);
    if (paths.empty() || bridge.Open(paths[0], &h) != 0) return nullptr;
    return h;
}

}  // namespace xh::km::test
