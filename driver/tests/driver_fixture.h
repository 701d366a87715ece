// The driver loaded on a kernel machine in virtual time, with simulated XH-LN4 devices on its
// bus. Every test ends by shutting the machine down and checking that nothing leaked.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/adapter/adapter.h"
#include "driver/config/configure.h"
#include "xhkernel/machine.h"
#include "xhkernel/registry.h"
#include "xhsim/faults.h"
#include "xhsim/kernel_adapter.h"

namespace xh::driver::test {

namespace sim = xh::sim;

// The driver key the bus gives the n-th device plugged on a machine (n from 0).
inline std::u16string driverKeyPath(int n) {
    std::u16string idx = u"0000";
    idx[3] = static_cast<char16_t>(u'0' + n % 10);
    idx[2] = static_cast<char16_t>(u'0' + n / 10);
    return u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\" +
           idx;
}
inline std::u16string settingsPath(int n) { return driverKeyPath(n) + u"\\Settings"; }

inline sim::DeviceConfig configWithSerial(int n, sim::DeviceConfig c = {}) {
    c.serial = "XH4-" + std::to_string(100000 + n);
    return c;
}

// Runs a function on a new system thread; join() waits for it.
struct SystemThread {
    explicit SystemThread(std::function<void()> f) : fn(std::move(f)) {
        HANDLE h = nullptr;
        PsCreateSystemThread(
            &h, 0, nullptr, nullptr, nullptr, [](PVOID c) { static_cast<SystemThread*>(c)->fn(); }, this);
        PVOID t = nullptr;
        ObReferenceObjectByHandle(h, 0, PsThreadType, KernelMode, &t, nullptr);
        ZwClose(h);
        thread = static_cast<PKTHREAD>(t);
    }
    void join() {
        if (!thread) return;
        KeWaitForSingleObject(thread, Executive, KernelMode, false, nullptr);
        ObDereferenceObject(thread);
        thread = nullptr;
    }
    ~SystemThread() { join(); }
    std::function<void()> fn;
    PKTHREAD thread = nullptr;
};

struct DriverFixture : ::testing::Test {
    DriverFixture() {
        machine.setDiagnosticHook([this](const Diagnostic& d) { diagnostics.push_back(d.message); });
        EXPECT_EQ(machine.io().loadDriver(u"zkusb", DriverEntry, &driver), STATUS_SUCCESS);
    }
    ~DriverFixture() override { SetConfigureOverride(nullptr); }

    // Plugs a simulated device; the status of its start.
    NTSTATUS plug(sim::DeviceConfig config = {}, sim::BusConfig bus = {}) {
        sims.push_back(std::make_unique<sim::KernelSimulation>(machine, std::move(config), bus));
        return sims.back()->usb.plug(driver);
    }
    sim::KernelSimulation& dev(size_t i = 0) { return *sims.at(i); }
    // Makes the next `times` transfers on an endpoint of the first device fail as `kind` (0: every
    // one from now on).
    void injectFault(sim::FaultKind kind, uint8_t endpoint, uint32_t times = 1) {
        sim::FaultRule rule;
        rule.kind = kind;
        rule.endpoint = endpoint;
        rule.times = times;
        dev().bus.addFault(rule);
    }
    DEVICE_OBJECT* pdo(size_t i = 0) { return dev(i).usb.physicalDevice(); }
    DEVEXT* ext(size_t i = 0) {
        DEVICE_OBJECT* p = pdo(i);
        return p && p->AttachedDevice ? devExt(p->AttachedDevice) : nullptr;
    }

    FILE_OBJECT* openControl(size_t i = 0, NTSTATUS expected = STATUS_SUCCESS) {
        FILE_OBJECT* file = nullptr;
        EXPECT_EQ(machine.io().createFile(pdo(i), u"\\PlyxControl", nullptr, nullptr, UserMode, false, &file),
                  expected);
        return file;
    }
    void close(FILE_OBJECT* file) { machine.io().closeFile(file, UserMode, false); }
    NTSTATUS ioctl(FILE_OBJECT* file, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength,
                   ULONG_PTR* returned) {
        return machine.io().deviceControl(file, code, in, inLength, out, outLength, UserMode, false, returned);
    }

    void TearDown() override {
        for (auto& s : sims) s->usb.unplug(false);
        sims.clear();
        const auto leaks = machine.shutdown();
        for (const auto& l : leaks) ADD_FAILURE() << "pool leak " << l.tagText << " " << l.blocks;
        for (const auto& d : diagnostics) ADD_FAILURE() << d;
    }

    Machine machine;
    std::vector<std::string> diagnostics;
    DRIVER_OBJECT* driver = nullptr;
    std::vector<std::unique_ptr<sim::KernelSimulation>> sims;
};

}  // namespace xh::driver::test
