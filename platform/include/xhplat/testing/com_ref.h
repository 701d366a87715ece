// For test programs: a holder that releases a COM pointer when it goes out of scope.
#pragma once

namespace xhplat_testing {

template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset() {
        if (p) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    // For an out parameter: a held reference goes first.
    T** out() {
        reset();
        return &p;
    }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace xhplat_testing
