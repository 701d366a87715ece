// The low-latency class over the scripted driver, with the per-user settings key of a private
// registry store and short intervals.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fake_driver.h"
#include "plyx/plyx_driver.h"
#include "settings/driver_settings.h"
#include "xhplat/registry.h"

namespace xh::plyx::test {

struct Releaser {
    void operator()(IPLYX* p) const {
        if (p) p->Release();
    }
};
using PlyxPtr = std::unique_ptr<IPLYX, Releaser>;

// A new object through the class factory, as a host gets it.
PlyxPtr CreatePlyx();

// Waits (bounded) for a condition that another thread makes true.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct PlyxTest : ::testing::Test {
    void SetUp() override {
        xhplat::RegDeleteKeyTree(xhplat::RegRoot::CurrentUser, xhcp::kSettingsKey);
        xhplat::SetDeviceIoProvider(&fake);
    }
    void TearDown() override {
        xhplat::RemoveDeviceIoProvider(&fake);
        xhplat::RegDeleteKeyTree(xhplat::RegRoot::CurrentUser, xhcp::kSettingsKey);
    }
    void setSetting(const char16_t* name, uint32_t value) {
        xhplat::RegKey key;
        xhplat::RegKey::Create(xhplat::RegRoot::CurrentUser, xhcp::kSettingsKey, key);
        key.WriteDword(name, value);
    }
    FakeDriver fake;
};

}  // namespace xh::plyx::test
