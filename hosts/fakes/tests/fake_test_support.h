// Test environment of the fake servers: a scratch registry (off Windows), COM, and both fakes
// registered as in-process servers of their class ids.
#pragma once

#include "xhfakes/fakes.h"

namespace xh::fakes::test {

// Creates `clsid` by class id asking for T's interface; null on failure.
template <class T>
T* Create(const GUID& clsid, const IID& iid) {
    void* object = nullptr;
    return xhplat::CreateInstance(clsid, nullptr, iid, &object) == S_OK ? static_cast<T*>(object)
                                                                        : nullptr;
}

// Releases a COM pointer when it goes out of scope.
template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
    // For an out parameter: a held reference goes first.
    T** out() {
        if (p) p->Release();
        p = nullptr;
        return &p;
    }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace xh::fakes::test
