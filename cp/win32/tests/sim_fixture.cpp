// The kernel layer's headers come before anything that includes <windows.h>.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "driver/adapter/adapter.h"
#include "library.h"
#include "xhkernel/bridge.h"
#include "xhkernel/machine.h"
#include "xhsim/bin_dialect.h"
#include "xhsim/kernel_adapter.h"

#include "sim_fixture.h"

namespace xhcp::win32::test {

namespace km = xh::km;
namespace sim = xh::sim;

// Runs the real driver entry on a simulated kernel machine and routes user-mode device I/O to it
// through the bridge, so the library object works against simulated devices. The constructor loads
// the driver, installs the bridge and creates the library, in that order; Plug then adds devices
// to the same machine. The devices share one dialect object, so SetOption reaches those already
// plugged as well as later ones.
struct SimulatedSystem::Impl {
    std::optional<km::Machine> machine;
    km::DRIVER_OBJECT* driverObject = nullptr;
    std::optional<km::UserModeBridge> bridge;
    sim::BinDialect bin;
    std::vector<std::unique_ptr<sim::KernelSimulation>> sims;
    xh::bulk::CUsbBulk* library = nullptr;
};

SimulatedSystem::SimulatedSystem() : impl_(std::make_unique<Impl>()) {
    km::MachineOptions o;
    o.clock = km::ClockMode::RealTime;
    impl_->machine.emplace(o);
    EXPECT_EQ(impl_->machine->io().loadDriver(u"zkusb", xh::driver::DriverEntry, &impl_->driverObject),
              km::STATUS_SUCCESS);
    impl_->bridge.emplace(*impl_->machine);
    impl_->bridge->installDeviceIoProvider();
    // Leaves the caller as an ordinary thread; Plug and the destructor attach it again around
    // their kernel-layer calls.
    impl_->machine->detachCurrentThread();
    impl_->library = new xh::bulk::CUsbBulk;
}

SimulatedSystem::~SimulatedSystem() {
    // The library goes first, while the bridge and driver can still serve it; devices follow, and
    // the machine they refer to shuts down last.
    impl_->library->Release();
    impl_->machine->attachCurrentThread();
    impl_->bridge->uninstallDeviceIoProvider();
    for (auto& s : impl_->sims)
        if (s->usb.plugged()) s->usb.unplug(false);
    impl_->sims.clear();
    impl_->bridge.reset();
    impl_->machine->shutdown();
}

void SimulatedSystem::Plug() {
    impl_->machine->attachCurrentThread();
    sim::DeviceConfig c;
    impl_->sims.push_back(std::make_unique<sim::KernelSimulation>(*impl_->machine, c));
    impl_->sims.back()->device.addSysexDialect(&impl_->bin);
    EXPECT_EQ(impl_->sims.back()->usb.plug(impl_->driverObject), km::STATUS_SUCCESS);
    impl_->machine->detachCurrentThread();
}

void SimulatedSystem::SetOption(const char* code, int value) { impl_->bin.setValue(code, value); }

xh::bulk::IUsbBulk* SimulatedSystem::Library() { return impl_->library; }

}  // namespace xhcp::win32::test
