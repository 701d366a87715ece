// The driver and the simulated XH-LN4 in this process, for the host to stream against.
#include <optional>

#include "driver/adapter/adapter.h"
#include "driver/adapter/devext.h"
#include "plyx/com_base.h"
#include "plyx/iplyx.h"
#include "plyx/plyx_driver.h"
#include "plyxhost/plyx_host.h"
#include "xhkernel/bridge.h"
#include "xhkernel/machine.h"
#include "xhsim/kernel_adapter.h"

namespace xh::plyxhost {

namespace {
// Virtual time: the driver class's threads start through the platform layer and so take part
// in the machine's scheduling, and the stream keeps its timing whatever the load of the
// computer. (In real time the simulated bus misses its completion deadlines on a busy
// machine and the driver recovers the stream again and again.)
km::MachineOptions MachineOptionsForHost() {
    km::MachineOptions o;
    o.clock = km::ClockMode::Virtual;
    return o;
}
}  // namespace

struct EmbeddedDevice::Parts {
    km::Machine machine{MachineOptionsForHost()};
    km::DRIVER_OBJECT* driver = nullptr;
    std::optional<sim::KernelSimulation> device;
    std::optional<km::UserModeBridge> bridge;
    uint32_t cookie = 0;
    bool plugged = false;
    std::u16string ownershipLock;  // the name this process used before
};

EmbeddedDevice::EmbeddedDevice() : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    // The device is this process's own, and so is the driver class's claim on it: another
    // process with a simulated device of its own owns that one.
    p.ownershipLock = plyx::OwnershipLockName();
    plyx::SetOwnershipLockName(u"");
    if (p.machine.io().loadDriver(u"zkusb", driver::DriverEntry, &p.driver) != km::STATUS_SUCCESS) return;
    p.device.emplace(p.machine);
    p.device->device.setLoopback(true);
    p.plugged = p.device->usb.plug(p.driver) == km::STATUS_SUCCESS;
    p.bridge.emplace(p.machine);
    p.bridge->installDeviceIoProvider();
    IClassFactory* factory = nullptr;
    if (plyx::GetClassObject(plyx::kClsidPlyx, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
        p.cookie = xhplat::RegisterClassObject(plyx::kClsidPlyx, factory);
        factory->Release();
    }
    // The host's thread now waits outside the kernel.
    p.machine.detachCurrentThread();
}

EmbeddedDevice::~EmbeddedDevice() {
    Parts& p = *parts_;
    if (p.cookie) xhplat::RevokeClassObject(p.cookie);
    p.bridge.reset();
    p.machine.attachCurrentThread();
    if (p.plugged && p.device->usb.plugged()) p.device->usb.unplug(false);
    p.device.reset();
    p.machine.shutdown();
    plyx::SetOwnershipLockName(std::move(p.ownershipLock));
}

void EmbeddedDevice::pull() {
    Parts& p = *parts_;
    if (!p.plugged) return;
    p.machine.attachCurrentThread();
    p.device->usb.surpriseRemove();
    p.machine.detachCurrentThread();
}

void EmbeddedDevice::replug() {
    Parts& p = *parts_;
    if (!p.plugged || p.device->usb.plugged()) return;
    p.machine.attachCurrentThread();
    p.device->usb.reconnect();
    p.machine.detachCurrentThread();
}

bool EmbeddedDevice::ok() const { return parts_->plugged && parts_->cookie != 0; }

uint32_t EmbeddedDevice::streamErrors() const {
    if (!parts_->plugged) return 0;
    km::DEVICE_OBJECT* pdo = parts_->device->usb.physicalDevice();
    if (!pdo || !pdo->AttachedDevice) return 0;
    return static_cast<uint32_t>(driver::devExt(pdo->AttachedDevice)->counters[0]);
}

uint32_t EmbeddedDevice::deviceInLatency() const {
    km::DEVICE_OBJECT* pdo = parts_->plugged ? parts_->device->usb.physicalDevice() : nullptr;
    return pdo && pdo->AttachedDevice ? driver::devExt(pdo->AttachedDevice)->deviceInfo->InLatency : 0;
}

uint32_t EmbeddedDevice::deviceOutLatency() const {
    km::DEVICE_OBJECT* pdo = parts_->plugged ? parts_->device->usb.physicalDevice() : nullptr;
    return pdo && pdo->AttachedDevice ? driver::devExt(pdo->AttachedDevice)->deviceInfo->OutLatency : 0;
}

}  // namespace xh::plyxhost
