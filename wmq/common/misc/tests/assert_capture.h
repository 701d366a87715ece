// Records framework assertions for one test instead of showing them.
#pragma once

#include <string>
#include <vector>

#include "misc/zassert.h"

namespace wmqtest {

struct AssertCapture {
    struct Report {
        std::string expression;
        std::string file;
        int32_t line;
    };
    static inline std::vector<Report> reports;

    AssertCapture() {
        reports.clear();
        previous = wmq::SetAssertHook([](const char* e, const char* f, int32_t l) { reports.push_back({e, f, l}); });
    }
    ~AssertCapture() { wmq::SetAssertHook(previous); }
    wmq::AssertHook previous = nullptr;
};

}  // namespace wmqtest
