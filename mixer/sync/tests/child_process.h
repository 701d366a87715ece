// Other processes for the tests: the device taker and a small child program, both beside the
// test binary, and names no other test run uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xhplat/process.h"

namespace nxtest {

// "nxsync-test-<process id>-<what>-<counter>".
std::string UniqueName(const char* what);

// Starts a program that sits beside the test binary.
bool StartBeside(xhplat::Process& process, const char* fileName, const std::vector<std::string>& args);
bool StartTaker(xhplat::Process& process, const std::vector<std::string>& args);
bool StartChild(xhplat::Process& process, const std::vector<std::string>& args);

// The exit code, or 0xFFFF when the process has not ended within `ms`.
uint32_t ExitCode(xhplat::Process& process, uint32_t ms);

// Milliseconds on a monotonic clock.
uint64_t NowMs();

}  // namespace nxtest
