// What the library's tests share: recording observers, a bounded wait for a condition and a
// COM pointer holder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bulklib/usbbulk.h"
#include "xhplat/testing/com_ref.h"
#include "xhplat/thread.h"

namespace xh::bulk::test {

// Polls until the condition holds or the limit passes; the condition's last answer. The limit
// only bounds a failing test: a passing one ends as soon as the library has done its part.
inline bool WaitUntil(const std::function<bool()>& condition, uint32_t limitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

using xhplat_testing::Ref;

// One observer for all three kinds; lives on the stack, so its count only checks balance.
struct Observer : IUsbBulkObserver, IUsbBulkDevObserver, IUsbBulkPortObserver {
    struct PortEvent {
        uint32_t code;
        std::vector<uint8_t> bytes;  // code 1
        uintptr_t data;              // code 4: 1 or 0
        void* context;
        uint32_t thread;
    };

    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL Notify(uint32_t code) override {
        if (code == 1) ++changes;
        return S_OK;
    }
    HRESULT XH_COMCALL Notify(IUsbBulkPort*, uint32_t code, void* data, void* context) override {
        PortEvent e{code, {}, 0, context, xhplat::CurrentThreadId()};
        if (code == 1) {
            const auto* d = static_cast<const UsbBulkPortData*>(data);
            e.bytes.assign(d->Bytes, d->Bytes + d->Length);
        } else {
            e.data = reinterpret_cast<uintptr_t>(data);
        }
        std::lock_guard g(m);
        events.push_back(std::move(e));
        return S_OK;
    }
    std::vector<PortEvent> Events() {
        std::lock_guard g(m);
        return events;
    }
    std::vector<uint8_t> Received() {
        std::vector<uint8_t> all;
        for (const PortEvent& e : Events())
            if (e.code == 1) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        return all;
    }

    std::atomic<long> refs{1};
    std::atomic<int> changes{0};
    std::mutex m;
    std::vector<PortEvent> events;
};

// Both observer faces of one object for the calls that take them.
inline IUsbBulkObserver* AsLibrary(Observer& o) { return &o; }
inline IUsbBulkDevObserver* AsDevice(Observer& o) { return &o; }
inline IUsbBulkPortObserver* AsPort(Observer& o) { return &o; }

}  // namespace xh::bulk::test
