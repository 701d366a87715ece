// One kernel machine in virtual time with the driver loaded and one simulated XH-LN4 plugged,
// made once per fuzz process and kept: what user mode and the device hand the driver runs
// against a started device. Any diagnostic of the machine (a kernel rule broken, a pool block
// misused) is a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "driver/adapter/adapter.h"
#include "driver/adapter/devext.h"
#include "xhkernel/io.h"
#include "xhkernel/machine.h"
#include "xhsim/kernel_adapter.h"

namespace xh::driver::fuzz {

struct FuzzMachine {
    FuzzMachine() {
        machine.setDiagnosticHook([](const km::Diagnostic& d) {
            std::fprintf(stderr, "machine diagnostic: %s\n", d.message.c_str());
            std::abort();
        });
        if (machine.io().loadDriver(u"zkusb", DriverEntry, &driver) != STATUS_SUCCESS) std::abort();
        sim = std::make_unique<sim::KernelSimulation>(machine, sim::DeviceConfig{}, sim::BusConfig{});
        if (sim->usb.plug(driver) != STATUS_SUCCESS) std::abort();
    }
    km::DEVICE_OBJECT* pdo() { return sim->usb.physicalDevice(); }
    DEVEXT* ext() { return devExt(pdo()->AttachedDevice); }
    // The private control channel as a user-mode program opens it.
    km::FILE_OBJECT* openControl() {
        km::FILE_OBJECT* file = nullptr;
        if (machine.io().createFile(pdo(), u"\\PlyxControl", nullptr, nullptr, km::UserMode, false, &file) !=
            STATUS_SUCCESS)
            std::abort();
        return file;
    }
    void close(km::FILE_OBJECT* file) { machine.io().closeFile(file, km::UserMode, false); }

    km::Machine machine;
    km::DRIVER_OBJECT* driver = nullptr;
    std::unique_ptr<sim::KernelSimulation> sim;
};

// Never destroyed: the process ends with the machine still running.
inline FuzzMachine& Machine() {
    static FuzzMachine* machine = new FuzzMachine;
    return *machine;
}

}  // namespace xh::driver::fuzz
