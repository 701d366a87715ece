// The simulated XH-LN4 behind the in-process bulk-library double, plugged in for this run
// when the bulk library lists no device. Nothing above the library knows the difference.
#pragma once

#include "xhfakes/fakes.h"

namespace xh::mixer {

class EmbeddedDevice {
public:
    EmbeddedDevice() = default;
    ~EmbeddedDevice();
    EmbeddedDevice(const EmbeddedDevice&) = delete;
    EmbeddedDevice& operator=(const EmbeddedDevice&) = delete;

    // True when the bulk library that is registered lists at least one device.
    static bool libraryListsDevice();
    // Registers the double's classes for this process and plugs one simulated device in.
    // `plugged` false leaves the device list empty. S_OK or the first failure.
    HRESULT start(bool plugged = true);
    // The double's script; null before start.
    fakes::IFakeUsbBulkHub* hub() const { return hub_; }

private:
    fakes::IFakeUsbBulkHub* hub_ = nullptr;
    uint32_t cookies_[2] = {0, 0};
};

}  // namespace xh::mixer
