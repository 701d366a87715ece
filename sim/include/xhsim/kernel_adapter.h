// The simulated XH-LN4 behind the kernel layer's USB stack. KernelUsbDevice is the device
// model the kernel bus talks to: it turns URB transfers into bus-engine transfers and their
// completions back, runs the bus engine from a kernel timer on the machine's (virtual) time,
// one tick per bus interval, and turns removal and port cycling into the kernel bus's unplug
// and plug. Everything runs on simulated kernel threads, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "xhkernel/machine.h"
#include "xhkernel/usb.h"
#include "xhsim/bus.h"
#include "xhsim/xhln4_device.h"

namespace xh::sim {

// A kernel machine's time (virtual or real) as a clock for the bus engine.
class MachineClock final : public Clock {
public:
    explicit MachineClock(km::Machine& machine) : machine_(machine) {}
    uint64_t nowNs() const override;

private:
    km::Machine& machine_;
};

class KernelUsbDevice final : public km::UsbDeviceModel {
public:
    // The bus must run on a MachineClock of the same machine. Create and destroy on a
    // simulated thread (a test's attached main thread).
    KernelUsbDevice(km::Machine& machine, Xhln4Device& device, Bus& bus);
    ~KernelUsbDevice();
    KernelUsbDevice(const KernelUsbDevice&) = delete;
    KernelUsbDevice& operator=(const KernelUsbDevice&) = delete;

    // Plugs the device into the kernel bus with this function driver and starts its stack.
    km::NTSTATUS plug(km::DRIVER_OBJECT* driver);
    // Kernel-side removal: surprise (pulled) or orderly (query remove, remove).
    void unplug(bool surprise = true);
    // The device is pulled: pending transfers end with device gone and the stack is removed
    // before this returns. Bus::surpriseRemove does the same from a system thread.
    void surpriseRemove();
    // Plugged in again after a removal, into the driver it was last plugged into; as
    // Bus::reconnect, but the stack is started before this returns (STATUS_PENDING: once the
    // earlier stack's removal has ended, as handles still hold it).
    km::NTSTATUS reconnect();

    bool plugged() const { return port_ != nullptr; }
    km::Port* port() const { return port_; }
    km::DEVICE_OBJECT* physicalDevice() const;
    // Times the stack was plugged (a port cycle unplugs and plugs it again).
    uint32_t plugCount() const { return plugs_; }
    // Transfers handed to the bus engine and not yet completed.
    size_t pendingTransfers() const { return active_.size(); }

    // km::UsbDeviceModel
    km::UsbDeviceIdentity identity() const override;
    km::USBD_STATUS selectConfiguration(uint8_t configurationValue) override;
    km::USBD_STATUS selectInterface(uint8_t interfaceNumber, uint8_t alternateSetting) override;
    void submit(km::UsbTransfer* transfer) override;
    void cancel(km::UsbTransfer* transfer) override;
    km::USBD_STATUS abortPipe(uint8_t endpoint) override;
    km::USBD_STATUS resetPipe(uint8_t endpoint) override;
    uint32_t currentFrame() const override;
    km::NTSTATUS portStatus(km::ULONG* status) override;
    km::NTSTATUS resetPort() override;
    km::NTSTATUS cyclePort() override;
    km::ULONG hubCount() const override;
    void detached() override;

private:
    // A kernel transfer while the bus engine carries it. Records are reused, never freed
    // before the adapter: a completion may resubmit while the bus still unwinds the call.
    struct Record {
        Transfer sim;
        km::UsbTransfer* kernel = nullptr;
    };

    void onComplete(Record& record);
    // Ends a record the bus engine no longer holds (cancelled).
    void dropRecord(Record& record);
    void startTicking();
    void stopTicking();
    static void tick(km::EX_TIMER* timer, km::PVOID context);
    km::NTSTATUS plugStack();
    // Port events of the bus: the stack follows on a system thread of its own, as a removal
    // or a port cycle may be reported from inside a request of the driver.
    void onPortEvent(PortEvent event);
    static void hotplug(km::PVOID context);

    km::Machine& machine_;
    Xhln4Device& device_;
    Bus& bus_;
    km::DRIVER_OBJECT* driver_ = nullptr;
    km::Port* port_ = nullptr;
    km::EX_TIMER* timer_ = nullptr;
    bool forgetting_ = false;     // detached: what is left ends as device gone
    bool direct_ = false;         // the adapter changes the port and follows it itself
    bool cycleRequested_ = false;
    bool hotplugQueued_ = false;
    int hotplugRunning_ = 0;      // hotplug threads created and not yet ended
    uint32_t plugs_ = 0;
    std::vector<std::unique_ptr<Record>> records_;
    std::vector<Record*> free_;
    std::unordered_map<km::UsbTransfer*, Record*> active_;
};

// A simulated XH-LN4 on a kernel machine's USB bus: what kernel-side tests use.
struct KernelSimulation {
    explicit KernelSimulation(km::Machine& machine, DeviceConfig config = {}, BusConfig busConfig = {});

    MachineClock clock;
    Log log;
    Xhln4Device device;
    Bus bus;
    KernelUsbDevice usb;
};

}  // namespace xh::sim
