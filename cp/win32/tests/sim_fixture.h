// The driver on a machine of the kernel layer, its user-mode bridge, the bulk library and
// simulated devices, for tests that include <windows.h> (the kernel layer's names clash with it).
#pragma once

#include <memory>

namespace xh::bulk {
struct IUsbBulk;
}

namespace xhcp::win32::test {

class SimulatedSystem {
public:
    SimulatedSystem();
    ~SimulatedSystem();
    SimulatedSystem(const SimulatedSystem&) = delete;
    SimulatedSystem& operator=(const SimulatedSystem&) = delete;

    // Plugs one more simulated XH-LN4 in.
    void Plug();
    // What the devices answer for a "BIN " option ("PM", "AL", "LM").
    void SetOption(const char* code, int value);
    // The bulk library object (one reference held by the system).
    xh::bulk::IUsbBulk* Library();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xhcp::win32::test
