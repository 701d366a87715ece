// Installs recording reporter hooks and a scripted debugger for one test.
#pragma once

#include <string>
#include <vector>

#include "base/source/fdebug.h"

namespace sdktest {

// The state is static because the hooks are captureless lambdas and cannot reach an instance.
// Captures therefore share one record, and only one should be alive at a time.
struct DebugCapture {
    static inline std::vector<std::string> printed;
    static inline std::vector<std::string> notified;
    static inline int breaks = 0;
    static inline bool attached = false;
    static inline bool filterAnswer = true;

    DebugCapture() {
        // The static record outlives each capture, so leftovers from an earlier test are cleared
        // before the hooks go in.
        printed.clear();
        notified.clear();
        breaks = 0;
        attached = false;
        filterAnswer = true;
        Kestrafin::gDebugPrintHook = [](const char* t) { printed.emplace_back(t); };
        Kestrafin::gDebugNotifyHook = [](const char* t) { notified.emplace_back(t); };
        previous = Kestrafin::setDebuggerAccess({[] { return attached; }, [] { ++breaks; }});
    }
    ~DebugCapture() {
        Kestrafin::gDebugPrintHook = nullptr;
        Kestrafin::gDebugNotifyHook = nullptr;
        // The constructor does not set the filter or the never-break flag. They are reset here so
        // that a test may change them freely.
        Kestrafin::gDebugBreakFilter = nullptr;
        Kestrafin::gDebugNeverBreak = false;
        Kestrafin::setDebuggerAccess(previous);
    }
    static std::string all() {
        std::string s;
        for (auto& p : printed) s += p;
        return s;
    }
    Kestrafin::DebuggerAccess previous{};
};

}  // namespace sdktest
