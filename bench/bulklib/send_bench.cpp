// A 64 KiB block from Send to the driver's OUT ring: a direct send on port 0 of a simulated
// device, the kernel machine in real time. Goal: below 1 ms a block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "driver/adapter/adapter.h"
#include "xhkernel/bridge.h"
#include "xhkernel/machine.h"
#include "xhsim/kernel_adapter.h"

#include "library.h"

namespace {

using namespace xh;

void SendBlockToTheOutRing(benchmark::State& state) {
    km::MachineOptions options;
    options.clock = km::ClockMode::RealTime;
    std::optional<km::Machine> machine(std::in_place, options);
    km::DRIVER_OBJECT* driver = nullptr;
    machine->io().loadDriver(u"zkusb", driver::DriverEntry, &driver);
    auto device = std::make_unique<sim::KernelSimulation>(*machine);
    if (device->usb.plug(driver) != km::STATUS_SUCCESS) {
        state.SkipWithError("the simulated device did not start");
        return;
    }
    std::optional<km::UserModeBridge> bridge(std::in_place, *machine);
    bridge->installDeviceIoProvider();
    machine->detachCurrentThread();
    {
        auto* library = new bulk::CUsbBulk;
        bulk::UsbBulkDeviceList list{};
        bulk::IUsbBulkDev* dev = nullptr;
        bulk::IUsbBulkPort* port = nullptr;
        if (library->GetDeviceList(&list) == S_OK && library->OpenDevice(0, &dev) == S_OK &&
            dev->OpenPort(0, &port) == S_OK) {
            // One system-exclusive frame of 65,536 bytes: 21,846 packets, which the ring takes whole.
            std::vector<uint8_t> block(bulk::kUsbBulkMaxSend, 0x01);
            block.front() = 0xF0;
            block.back() = 0xF7;
            uint64_t refused = 0;
            for (auto _ : state) {
                // The ring drains between blocks; only the send that the ring takes is timed.
                for (;;) {
                    const auto start = std::chrono::steady_clock::now();
                    const HRESULT hr =
                        port->Send(bulk::kUsbBulkSendDirect, uint32_t(block.size()), block.data(), nullptr);
                    const auto end = std::chrono::steady_clock::now();
                    if (hr != E_OUTOFMEMORY) {
                        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
                        break;
                    }
                    ++refused;
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
            state.counters["refused_attempts"] = double(refused);
        } else {
            state.SkipWithError("no port");
        }
        xhplat::TaskMemFree(list.Records);
        if (port) port->Release();
        if (dev) dev->Release();
        library->Release();
    }
    machine->attachCurrentThread();
    bridge->uninstallDeviceIoProvider();
    device->usb.unplug(false);
    device.reset();
    bridge.reset();
    machine->shutdown();
}
BENCHMARK(SendBlockToTheOutRing)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
