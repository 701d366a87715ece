// A scripted USB device for the layer's tests: answers control requests from a table, keeps
// bulk and interrupt transfers pending until the test feeds or cancels them.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "xhkernel/usb.h"

namespace xh::km::test {

inline std::vector<uint8_t> simpleConfiguration() {
    // One vendor interface with a bulk OUT (0x01) and a bulk IN (0x81) endpoint of 512 bytes.
    std::vector<uint8_t> c = {9, 2, 32, 0, 1, 1, 0, 0x80, 50,  //
                              9, 4, 0, 0, 2, 0xFF, 0xFF, 0, 0,  //
                              7, 5, 0x01, 2, 0x00, 0x02, 0,    //
                              7, 5, 0x81, 2, 0x00, 0x02, 0};
    return c;
}

class FakeUsbDevice : public UsbDeviceModel {
public:
    UsbDeviceIdentity id{0x2F3A, 0x0104, u"SN0001", true};
    std::vector<UsbTransfer*> pending;
    std::vector<std::vector<uint8_t>> log;  // setup packets seen
    uint8_t configuration = 0;
    uint32_t frame = 1000;
    ULONG portBits = USBD_PORT_ENABLED | USBD_PORT_CONNECTED;
    bool stallVendor = false;
    bool holdControl = false;  // control transfers stay pending
    int resets = 0;

    UsbDeviceIdentity identity() const override { return id; }
    USBD_STATUS selectConfiguration(uint8_t v) override {
        configuration = v;
        return USBD_STATUS_SUCCESS;
    }
    USBD_STATUS selectInterface(uint8_t, uint8_t) override { return USBD_STATUS_SUCCESS; }
    void submit(UsbTransfer* t) override {
        if (t->type == UsbTransferType::Control) {
            log.emplace_back(t->setup, t->setup + 8);
            if (holdControl) return pending.push_back(t);
            if (stallVendor && (t->setup[0] & 0x60) == 0x40) return t->complete(USBD_STATUS_STALL_PID, 0);
            // Vendor request 1 IN answers its wValue as four bytes.
            uint32_t v = t->setup[2] | (t->setup[3] << 8);
            uint32_t n = std::min<uint32_t>(t->length, 4);
            if (t->directionIn && t->buffer) std::memcpy(t->buffer, &v, n);
            return t->complete(USBD_STATUS_SUCCESS, t->directionIn ? n : t->length);
        }
        pending.push_back(t);
    }
    void cancel(UsbTransfer* t) override {
        std::erase(pending, t);
        t->complete(USBD_STATUS_CANCELED, 0);
    }
    USBD_STATUS abortPipe(uint8_t ep) override {
        auto copy = pending;
        for (auto* t : copy)
            if (t->endpoint == ep) cancel(t);
        return USBD_STATUS_SUCCESS;
    }
    USBD_STATUS resetPipe(uint8_t) override { return USBD_STATUS_SUCCESS; }
    uint32_t currentFrame() const override { return frame; }
    NTSTATUS portStatus(ULONG* s) override {
        *s = portBits;
        return STATUS_SUCCESS;
    }
    NTSTATUS resetPort() override {
        ++resets;
        return STATUS_SUCCESS;
    }
    NTSTATUS cyclePort() override { return STATUS_SUCCESS; }
    ULONG hubCount() const override { return 3; }
    void detached() override { pending.clear(); }

    // Completes the oldest pending transfer of an endpoint with the given bytes.
    bool feed(uint8_t ep, const std::vector<uint8_t>& bytes) {
        for (auto* t : pending) {
            if (t->endpoint != ep) continue;
            std::erase(pending, t);
            uint32_t n = std::min<uint32_t>(t->length, static_cast<uint32_t>(bytes.size()));
            if (t->directionIn) std::memcpy(t->buffer, bytes.data(), n);
            t->complete(USBD_STATUS_SUCCESS, t->directionIn ? n : t->length);
            return true;
        }
        return false;
    }
};

// For fixtures: a base before the machine keeps the device alive through the machine's
// teardown, which removes it.
struct DeviceHolder {
    FakeUsbDevice device;
};

}  // namespace xh::km::test
