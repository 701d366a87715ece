// The class served by the platform tests' in-process server module.
#pragma once

#include <atomic>

#include "xhplat/com.h"

constexpr CLSID kClsidTestServerThing = {
    0x7D0C1A21, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};
constexpr IID kIidTestServerThing = {
    0x7D0C1A21, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x04}};

// Answer follows the three IUnknown methods in the vtable; callers and server must agree on that
// order.
struct ITestServerThing : IUnknown {
    virtual int32_t XH_COMCALL Answer() = 0;
};

// The object behind the class; `live` counts the objects alive.
template <std::atomic<long>& live>
class TestServerThing final : public ITestServerThing {
public:
    TestServerThing() { ++live; }
    ~TestServerThing() { --live; }
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == kIidTestServerThing) {
            *object = static_cast<ITestServerThing*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override {
        // The count is copied first, because refs_ is gone once the object has deleted itself.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    int32_t XH_COMCALL Answer() override { return 42; }

private:
    // Starts at 1 for whoever calls new, who must release that reference even when QueryInterface
    // fails. Starting at 0 would let the first AddRef and Release pair delete the object under its
    // creator.
    std::atomic<ULONG> refs_{1};
};
