// Fixtures of the device memory object tests: a recording value observer, meter and status
// observers, and a simulated device behind the bulk-library double.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/client.h"
#include "service_test_support.h"
#include "xhfakes/fakes.h"

namespace xh::quorvel::test {

// Notify may run on the service's receive thread while the test thread polls, so the calls are
// kept under a mutex. Release never deletes: the log belongs to the test, and refs shows how many
// references the service still holds.
class ValueLog final : public client::IMemObserver {
public:
    struct Call {
        uint16_t element;
        uint16_t channel;
        int32_t value;
        std::u16string text;
    };
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value,
                              const char16_t* text) override {
        {
            std::lock_guard hold(mutex);
            // The text is copied, since the log is read after the call has returned. A null
            // pointer is kept apart from an empty text.
            calls.push_back({element, channel, value, text ? text : u"(null)"});
        }
        // Called with the mutex released, so the callback may use Count or unadvise this observer
        // without locking up.
        if (onNotify) onNotify();
        return S_OK;
    }
    size_t Count() {
        std::lock_guard hold(mutex);
        return calls.size();
    }
    Call At(size_t i) {
        std::lock_guard hold(mutex);
        // Returns a copy taken under the lock; a missing entry throws instead of reading past the
        // end.
        return calls.at(i);
    }
    std::mutex mutex;
    std::vector<Call> calls;
    std::atomic<long> refs{0};  // references the service holds
    std::function<void()> onNotify;
};

// Its reference counts are fixed because the test owns the object, so it must be removed from the
// service before it goes out of scope.
class MeterCount final : public client::IMeterObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(const uint32_t*, uint32_t) override {
        ++frames;
        return S_OK;
    }
    std::atomic<int> frames{0};
};

class VersionLog final : public client::IStatusObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    HRESULT XH_COMCALL Notify(uint32_t code, void* data, uint32_t) override {
        // Other status codes are ignored, as their data need not be an array of text pointers.
        if (code != client::kStatusVersions || !data) return S_OK;
        const auto* texts = static_cast<const char16_t* const*>(data);
        std::lock_guard hold(mutex);
        first = texts[0] ? texts[0] : u"";
        // Raised after the text is stored, so a test that sees a count above 0 finds the text in
        // place.
        ++count;
        return S_OK;
    }
    std::mutex mutex;
    std::u16string first;
    std::atomic<int> count{0};
};

// The bulk-library double with the simulated device behind it, one device plugged in.
class SimulatedDevice {
public:
    // The ASSERT macros return from this method alone, not from the caller, so a failed start
    // leaves the fixture to notice it.
    void Start() {
        void* object = nullptr;
        ASSERT_EQ(xhplat::CreateInstance(fakes::kCLSID_FakeUsbBulkHub, nullptr,
                                         fakes::kIID_IFakeUsbBulkHub, &object),
                  S_OK);
        hub = static_cast<fakes::IFakeUsbBulkHub*>(object);
        hub->Reset();
        hub->SetSimulatedDevice(true);
        const auto record = fakes::MakeDeviceRecord(true);
        ASSERT_EQ(hub->SetDevices(&record, 1), S_OK);
    }
    void Stop() {
        // Lets Stop follow a Start that never got its hub, and makes a second Stop harmless.
        if (!hub) return;
        hub->Flush();
        hub->Reset();
        hub->Release();
        hub = nullptr;
    }
    std::vector<std::string> Log() { return fakes::ReadSimulatedLog(hub); }
    // Polls, because changes arrive after the sending call has returned. The whole line must
    // match, and reading does not consume the log, so an equal line from earlier in the test
    // counts as well.
    bool Logged(const std::string& line) {
        return WaitFor([&] {
            for (const auto& l : Log())
                if (l == line) return true;
            return false;
        });
    }
    // Looks at the value the simulated device has stored, not at the message that carried it.
    bool Holds(uint16_t element, uint16_t channel, int32_t expected) {
        return WaitFor([&] {
            int32_t v = 0;
            return hub->SimulatedValue(element, channel, &v) == S_OK && v == expected;
        });
    }

    fakes::IFakeUsbBulkHub* hub = nullptr;
};

}  // namespace xh::quorvel::test
