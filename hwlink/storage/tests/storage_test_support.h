// Fake device memory objects and observers for the storage tests.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_test_support.h"
#include "xhfakes/fakes.h"

namespace hwlink_test {

using xh::client::IXHQuorvel;

// Holds one reference to a device memory object.
struct MemoryRef {
    IXHQuorvel* p = nullptr;
    MemoryRef() = default;
    // Takes over the caller's reference without an AddRef; the destructor gives it back.
    explicit MemoryRef(IXHQuorvel* q) : p(q) {}
    // Emptying the source keeps the reference with one holder, so it is released once. Declaring
    // the move operations also rules out copying.
    MemoryRef(MemoryRef&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
    MemoryRef& operator=(MemoryRef&&) = delete;
    ~MemoryRef() {
        if (p) p->Release();
    }
    IXHQuorvel* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A new initialised fake device memory object.
inline MemoryRef NewMemory() {
    void* object = nullptr;
    const HRESULT hr = xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr,
                                              xh::client::kIID_IXHQuorvel, &object);
    // If creation fails the result is an empty reference and Initialize is skipped, so operator->
    // would return null.
    MemoryRef memory(hr == S_OK ? static_cast<IXHQuorvel*>(object) : nullptr);
    if (memory) memory->Initialize();
    return memory;
}

// The fake's log: writes, requests and commands in call order.
inline std::vector<std::string> Log(IXHQuorvel* memory) {
    void* control = nullptr;
    // A successful QueryInterface adds a reference, so each helper that asks for the fake's
    // control interface releases it before returning. An object without that interface gives an
    // empty log.
    if (memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control) != S_OK) return {};
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    std::vector<std::string> lines = xh::fakes::ReadLog(fake);
    fake->Release();
    return lines;
}

// The fake's value writes ("SetValue element channel value flags send"), in order.
inline std::vector<std::string> Writes(IXHQuorvel* memory) {
    std::vector<std::string> writes;
    // Keeps the lines whole, so a test can compare channel and value too. "GetValue" lines,
    // present when LogReads is on, don't match.
    for (const std::string& line : Log(memory))
        if (line.rfind("SetValue", 0) == 0) writes.push_back(line);
    return writes;
}

// Used between setting up and acting, so that a later Log shows only the action's own writes.
inline void ClearLog(IXHQuorvel* memory) {
    void* control = nullptr;
    if (memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control) != S_OK) return;
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    fake->ClearLog();
    fake->Release();
}

// On: the fake's log holds every GetValue too ("GetValue element channel").
inline void LogReads(IXHQuorvel* memory, bool on) {
    void* control = nullptr;
    if (memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control) != S_OK) return;
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    fake->LogReads(on);
    fake->Release();
}

inline void InjectMeters(IXHQuorvel* memory, const std::vector<uint32_t>& values) {
    void* control = nullptr;
    if (memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control) != S_OK) return;
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    // Passes the whole vector as one call, with its length in values, not bytes.
    fake->InjectMeters(values.data(), uint32_t(values.size()));
    fake->Release();
}

// A change made on the device: the observers hear it on this thread.
inline void InjectChange(IXHQuorvel* memory, uint16_t element, uint16_t channel, int32_t value) {
    void* control = nullptr;
    if (memory->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &control) != S_OK) return;
    auto* fake = static_cast<xh::fakes::IFakeDeviceMemory*>(control);
    // EXPECT lets the function go on after a failure; an ASSERT would return here and leave the
    // reference unreleased.
    EXPECT_EQ(fake->InjectChange(element, channel, value), S_OK);
    fake->Release();
}

inline int32_t Read(IXHQuorvel* memory, uint16_t element, uint16_t channel, uint32_t parameter = 0) {
    // A failed read is reported with its element and channel, and the caller then gets this marker
    // if the call stored nothing.
    int32_t v = -12345;
    EXPECT_EQ(memory->GetValue(element, channel, &v, parameter), S_OK) << element << "/" << channel;
    return v;
}

// The reference count an object has: one added and taken back.
inline ULONG Refs(IUnknown* object) {
    // Release returns the count after its own decrement, which is the count from before the
    // AddRef. It is a snapshot: another thread may change it at once.
    object->AddRef();
    return object->Release();
}

struct Change {
    uint16_t element;
    uint16_t channel;
    int32_t value;
};

// Release only counts and never deletes, so a test can keep the observer on the stack and check
// refs afterwards. The counter is atomic but the list is not, so reading seen while another thread
// notifies needs outside synchronization.
class MemObserver final : public xh::client::IMemObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t*) override {
        seen.push_back({element, channel, value});
        return S_OK;
    }
    size_t Count(uint16_t element) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise, whatever the channel or value.
        for (const Change& c : seen) n += c.element == element;
        return n;
    }
    std::atomic<ULONG> refs{1};
    std::vector<Change> seen;
};

// Counts frames and ignores their contents. Like MemObserver it is never deleted by Release;
// frames is a plain int, so read it only once the notifying thread is done or synchronized with.
class MeterObserver final : public xh::client::IMeterObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL Notify(const uint32_t*, uint32_t) override {
        ++frames;
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    int frames = 0;
};

}  // namespace hwlink_test
