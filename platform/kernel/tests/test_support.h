// Shared helpers of the kernel layer's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "xhkernel/machine.h"
#include "xhkernel/ob.h"

namespace xh::km::test {

// A machine with a recording diagnostic hook. The record outlives the machine, so that the
// findings of its teardown are kept (and a test can look at them after machine.shutdown()).
struct TestMachine {
    explicit TestMachine(MachineOptions o = {}) : machine(o) {
        machine.setDiagnosticHook([this](const Diagnostic& d) { diagnostics.push_back(d); });
    }
    size_t count(DiagnosticKind k) const {
        size_t n = 0;
        for (auto& d : diagnostics) n += d.kind == k;
        return n;
    }
    std::vector<Diagnostic> diagnostics;
    Machine machine;
};

// Runs a function on a new system thread and returns its thread object (referenced).
inline PKTHREAD startThread(std::function<void()>* fn) {
    HANDLE h;
    PsCreateSystemThread(
        &h, 0, nullptr, nullptr, nullptr, [](PVOID c) { (*static_cast<std::function<void()>*>(c))(); }, fn);
    PVOID t = nullptr;
    ObReferenceObjectByHandle(h, 0, PsThreadType, KernelMode, &t, nullptr);
    ZwClose(h);
    return static_cast<PKTHREAD>(t);
}

inline void join(PKTHREAD t) {
    KeWaitForSingleObject(t, Executive, KernelMode, false, nullptr);
    ObDereferenceObject(t);
}

}  // namespace xh::km::test
